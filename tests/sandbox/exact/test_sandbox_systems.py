"""The betting systems' exact solve, held to plain loops of each system's own rules, to a brute
enumeration of every sequence of spins, and to the closed forms that exist."""

import math

import plain_exact
import pytest
from system_play import enumerate_sessions, simulate

from velmora_sandbox.exact import forecast
from velmora_sandbox.exact.best_play import bold_play
from velmora_sandbox.exact.chase import ExactSkipped
from velmora_sandbox.exact.system_solve import Seat, SystemBudget, solve_system
from velmora_sandbox.exact.systems import (
    KINDS,
    DAlembert,
    Fibonacci,
    Flat,
    Labouchere,
    Martingale,
    OscarsGrind,
    Paroli,
)

UNIT = 100  # cents
SYSTEMS = {
    "flat": Flat(UNIT),
    "flat-dozen": Flat(UNIT, KINDS["dozen or column"]),
    "martingale": Martingale(UNIT),
    "martingale-3": Martingale(UNIT, 3),
    "paroli": Paroli(UNIT),
    "dalembert": DAlembert(UNIT),
    "fibonacci": Fibonacci(UNIT),
    "labouchere": Labouchere(UNIT),
    "labouchere-1-1": Labouchere(UNIT, (1, 1)),
    "oscar": OscarsGrind(UNIT),
}
WHEELS = {"single zero": {}, "double zero": {"pockets": 38}, "half back": {"half_back": True}}


def seat(balance, goal, max_loss, **wheel) -> Seat:
    return Seat.of(balance * UNIT, goal * UNIT, max_loss * UNIT, **wheel)


def solved(name, balance, goal, max_loss, **wheel):
    return solve_system(SYSTEMS[name], seat(balance, goal, max_loss, **wheel))


CASES = [
    ("flat", 10, 5, 10, "single zero"),
    ("flat-dozen", 10, 6, 8, "double zero"),
    ("martingale", 20, 4, 15, "single zero"),
    ("martingale-3", 10, 3, 10, "half back"),
    ("paroli", 10, 6, 10, "double zero"),
    ("dalembert", 20, 5, 12, "half back"),
    ("fibonacci", 20, 6, 15, "single zero"),
    ("labouchere", 30, 8, 20, "double zero"),
    ("labouchere", 30, 8, 20, "half back"),
    ("oscar", 15, 3, 10, "half back"),
    ("oscar", 15, 4, 12, "single zero"),
]


@pytest.mark.parametrize("name, balance, goal, max_loss, wheel", CASES)
def test_each_system_agrees_with_a_plain_loop_of_its_own_rules(name, balance, goal, max_loss, wheel):
    exact = solved(name, balance, goal, max_loss, **WHEELS[wheel])
    runs = 20_000
    share, final, spins, staked = simulate(name, balance, goal, max_loss, runs, seed=7, **WHEELS[wheel])
    # Four standard errors: a fault moves the figures much further than that at this many runs.
    spread = 4 * math.sqrt(exact.goal * (1 - exact.goal) / runs)
    assert abs(share - exact.goal) <= spread
    finals, chances = exact.final_cents / UNIT, exact.final_chances
    sd = math.sqrt(float((chances * (finals - balance - exact.expected_net) ** 2).sum()))
    assert abs(final - balance - exact.expected_net) <= 4 * sd / math.sqrt(runs)
    assert exact.expected_staked == pytest.approx(staked, rel=0.05)
    assert exact.expected_spins == pytest.approx(spins, rel=0.05)
    assert exact.goal + exact.loss_limit == pytest.approx(1, abs=1e-12) and exact.other == 0


@pytest.mark.parametrize(
    "name, balance, goal, max_loss, wheel",
    [
        ("martingale-3", 7, 1, 7, "single zero"),
        ("paroli", 2, 3, 2, "double zero"),
        ("labouchere-1-1", 4, 2, 4, "half back"),
        ("fibonacci", 4, 2, 4, "single zero"),
        ("oscar", 3, 1, 3, "half back"),
        ("dalembert", 3, 2, 3, "double zero"),
    ],
)
def test_small_trees_match_every_sequence_of_spins(name, balance, goal, max_loss, wheel):
    ended, going = enumerate_sessions(name, balance, goal, max_loss, depth=12, **WHEELS[wheel])
    exact = solved(name, balance, goal, max_loss, **WHEELS[wheel])
    solved_ends = {}
    endings = {0: "goal", 1: "loss limit"}
    for cents, chance, ending in zip(exact.final_cents, exact.final_chances, exact.final_endings):
        solved_ends[(cents / UNIT, endings[int(ending)])] = chance
    assert going < 0.05  # what is left unenumerated is small, and bounds the difference
    assert set(ended) <= set(solved_ends)
    for key, chance in solved_ends.items():
        assert ended.get(key, 0.0) <= chance + 1e-12
        assert chance <= ended.get(key, 0.0) + going + 1e-12


@pytest.mark.parametrize("pockets", [37, 38])
@pytest.mark.parametrize("start, target", [(1, 2), (5, 10), (17, 25), (40, 60)])
def test_flat_even_money_is_the_gamblers_ruin(pockets, start, target):
    exact = solve_system(Flat(UNIT), Seat(start * UNIT, 0, target * UNIT, pockets=pockets))
    p = 18 / pockets
    q = 1 - p
    r = q / p
    chance = (r**start - 1) / (r**target - 1)
    duration = start / (q - p) - target / (q - p) * chance
    assert exact.goal == pytest.approx(chance, rel=1e-11)
    assert exact.expected_spins == pytest.approx(duration, rel=1e-11)


@pytest.mark.parametrize("pockets", [37, 38])
@pytest.mark.parametrize("bets", [1, 2, 5, 8])
def test_a_martingale_of_k_bets_wins_one_unit_with_chance_one_less_q_to_the_k(pockets, bets):
    # The loss limit is exactly the k stakes of one run, so one run settles the session.
    exact = solve_system(Martingale(UNIT, bets), seat(2**bets - 1, 1, 2**bets - 1, pockets=pockets))
    q = 1 - 18 / pockets
    assert exact.goal == pytest.approx(1 - q**bets, rel=1e-13)
    assert exact.final_cents.tolist() == [0, 2**bets * UNIT]


@pytest.mark.parametrize("wheel", ["single zero", "double zero"])
@pytest.mark.parametrize("name", sorted(SYSTEMS))
def test_every_system_loses_its_stakes_share_of_the_zeros(name, wheel):
    """Wald's identity: every bet returns (pockets - zeros) / pockets of its stake on average."""
    pockets = WHEELS[wheel].get("pockets", 37)
    exact = solved(name, 100, 10, 50, **WHEELS[wheel])
    assert exact.expected_net == pytest.approx(-exact.expected_staked * (pockets - 36) / pockets, rel=1e-9)


@pytest.mark.parametrize("pockets", [37, 38])
def test_bold_play_follows_its_recursion(pockets):
    target = 16
    p = 18 / pockets
    value = {x: float(x == target) for x in range(target + 1)}
    for _ in range(200):  # bold play's chance as the fixed point of its recursion
        for x in range(1, target):
            value[x] = p * value[min(target, 2 * x)] + (1 - p) * value[max(0, 2 * x - target)]
    for start in range(1, target):
        play = bold_play(start, target - start, start, stake_unit=1, pockets=pockets)
        assert play.probability == pytest.approx(value[start], rel=1e-12)


@pytest.mark.parametrize(
    "base_unit, balance, goal, max_loss", [(1, 100, 10, 50), (2, 50, 20, 30), (0.5, 20, 5, 10), (0.125, 10, 2, 5)]
)
def test_velmora_on_a_double_zero_wheel_matches_the_plain_solver(base_unit, balance, goal, max_loss):
    exact = forecast(base_unit, balance, goal, max_loss, pockets=38)
    plain = plain_exact.forecast(base_unit, balance, goal, max_loss, pockets=38)
    assert exact.probability == pytest.approx(plain.probability, abs=1e-12)
    assert exact.expected_spins == pytest.approx(plain.expected_spins, rel=1e-12)
    single = forecast(base_unit, balance, goal, max_loss)
    assert exact.probability < single.probability


def test_a_system_whose_states_never_repeat_is_refused():
    class Counting(Flat):
        def after_miss(self, state):
            return state + 1

        def after_win(self, state):
            return state + 1

    with pytest.raises(ExactSkipped, match="states do not stay finite"):
        solve_system(Counting(UNIT), seat(100, 10, 50), SystemBudget(pairs=5_000))
