"""The exact solver against brute-force enumeration and against the strategy's own estimate."""
import math
import random

import pytest

from velmora_sandbox.exact import _Chase, forecast

COVERED = [set(range(1, 19)), set(range(1, 13))] + [set(range(1, 7))] * 3 + [set(range(1, 5))] * 3 \
    + [{1, 2, 3}] * 3 + [{1, 2}] * 6 + [{1}] * 19
CREDIT = [2, 3] + [6] * 3 + [9] * 3 + [12] * 3 + [18] * 6 + [36] * 19


def enumerate_chase(base_unit, initial_balance, goal, max_loss, cutoff):
    """Walks every spin path of one simulated chase, splitting the 37 pockets into those the rung
    covers and the rest; paths less likely than `cutoff` are dropped and their chance reported."""
    initial = round(initial_balance, 2)
    balance = round(initial, 2)
    max_loss = round(max_loss, 2)
    goal = round(goal, 2)
    bet = round(base_unit, 2)
    reached = spins = dropped = 0.0
    paths = [(balance, 0, 1.0, 0)]
    while paths:
        balance, step, chance, played = paths.pop()
        if step == 36 or not (balance - bet >= initial - max_loss and balance < initial + goal):
            reached += chance if balance >= initial + goal else 0.0
            spins += chance * played
            continue
        if chance < cutoff:
            dropped += chance
            continue
        balance = round(balance - base_unit, 2)
        wins = sum(1 for pocket in range(37) if pocket in COVERED[step])
        paths.append((round(balance + CREDIT[step] * base_unit, 2), 0, chance * wins / 37, played + 1))
        paths.append((balance, step + 1, chance * (37 - wins) / 37, played + 1))
    return reached, spins, dropped


def iterate_spins(base_unit, initial_balance, goal, max_loss, sweeps=20000):
    """Chance of the goal and expected spins from every (balance, step) of the chase, one spin at a
    time over all 37 pockets, swept until no value changes."""
    initial = round(initial_balance, 2)
    start = round(initial, 2)
    max_loss = round(max_loss, 2)
    goal = round(goal, 2)
    bet = round(base_unit, 2)

    def moves(balance, step):
        balance = round(balance - base_unit, 2)
        for pocket in range(37):
            if pocket in COVERED[step]:
                yield round(balance + CREDIT[step] * base_unit, 2), 0
            else:
                yield balance, step + 1

    def over(balance, step):
        return step == 36 or not (balance - bet >= initial - max_loss and balance < initial + goal)

    states, pending = {}, [(start, 0)]
    while pending:
        state = pending.pop()
        if state not in states:
            states[state] = None if over(*state) else list(moves(*state))
            pending.extend(states[state] or ())
    reached = {state: float(over(*state) and state[0] >= initial + goal) for state in states}
    spins = dict.fromkeys(states, 0.0)
    for _ in range(sweeps):
        change = 0.0
        for state, after in states.items():
            if after is None:
                continue
            new_reached = sum(reached[s] for s in after) / 37
            new_spins = 1 + sum(spins[s] for s in after) / 37
            change = max(change, abs(new_reached - reached[state]), abs(new_spins - spins[state]))
            reached[state], spins[state] = new_reached, new_spins
        if change < 1e-15:
            return reached[(start, 0)], spins[(start, 0)]
    raise AssertionError("the spin-by-spin values did not settle")


@pytest.mark.parametrize("args", [
    (1, 3, 1, 2),
    (1, 5, 3, 4),
    (0.5, 4, 1.5, 2.5),
    (1, 40, 2, 40),  # room for all 36 rungs: a win on the last one returns to the same balance
    (0.125, 1.07, 0.2, 5),  # rounding makes some late wins land below the cycle's start
    (2, 10, 0, 5),  # goal already reached
    (1, 10, 5, 0.5),  # loss limit below one stake
])
def test_solver_matches_enumeration(args):
    reached, spins, dropped = enumerate_chase(*args, cutoff=1e-13)
    result = forecast(*args)
    assert result.probability == pytest.approx(reached, abs=dropped + 1e-12)
    assert result.expected_spins == pytest.approx(spins, rel=1e-9, abs=1e-12)


def test_rounding_case_really_lands_below_its_start():
    chase = _Chase(0.125, 1.07, 0.2, 5)
    assert any(balance < 1.07 for balance in chase.cycle(1.07).wins)


@pytest.mark.parametrize("args, together", [
    ((0.015, 1, 0.02, 0.55), 2),  # rounding lets two balances win their way to each other
    ((0.005, 1, 0.01, 0.18), 5),
    ((0, 10, 1, 5), 1),  # the balance never moves; only 36 misses end the chase
])
def test_solver_matches_spin_by_spin_values(args, together):
    reached, spins = iterate_spins(*args)
    result = forecast(*args)
    assert result.solved_together == together
    assert result.probability == pytest.approx(reached, abs=1e-12)
    assert result.expected_spins == pytest.approx(spins, rel=1e-10)


def test_two_rung_case_in_closed_form():
    # From 3 with a floor of 1: a win on the half or the dozen reaches 4; two misses stop.
    assert forecast(1, 3, 1, 2).probability == pytest.approx(18 / 37 + 19 / 37 * 12 / 37, abs=1e-15)


@pytest.mark.parametrize("args", [
    (1, 100, 10, 50),
    (0.125, 20, 3, 10),
    (0.5, 30, 10, 25),
    (2, 50, 20, 30),
])
def test_solver_agrees_with_strategy_estimate(velmora, args):
    random.seed(20240601)
    estimate = velmora.Velmora_Percentage(*args, True) / 100
    exact = forecast(*args).probability
    standard_error = math.sqrt(exact * (1 - exact) / 10000)
    assert 0 < exact < 1
    assert abs(estimate - exact) <= 4.5 * standard_error
