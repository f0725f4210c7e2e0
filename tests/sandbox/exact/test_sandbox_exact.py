"""The exact solver against closed forms, brute-force enumeration, the plain solver it replaced,
Wald's identity and the strategy's own estimate."""

import math
import random

import numpy as np
import plain_exact
import pytest
from chase_enumeration import COVERED, assert_matches_enumeration, enumerate_chase, first_wins
from hundredths import round_hundredths, round_hundredths_in_doubles
from hypothesis import given
from hypothesis import strategies as st
from sparse_solve import play_cycles, solve_sparse

from velmora_sandbox.exact import Budget, ExactSkipped, forecast
from velmora_sandbox.exact.chase import Chase


@pytest.mark.parametrize(
    "args",
    [
        (1, 3, 1, 2),
        (1, 5, 3, 4),
        (0.5, 4, 1.5, 2.5),
        (1, 40, 2, 40),  # room for all 36 rungs: a win on the last one returns to the same balance
        (0.125, 1.07, 0.2, 5),  # rounding makes some late wins land below the cycle's start
        (2, 10, 0, 5),  # goal already reached
        (1, 10, 5, 0.5),  # loss limit below one stake
    ],
)
def test_whole_outcome_matches_enumeration(args):
    result, enumerated = forecast(*args), enumerate_chase(*args, cutoff=1e-13)
    assert_matches_enumeration(result, enumerated)
    mean = sum(cents * chance for cents, chance in enumerated[2].items()) / 100
    assert result.expected_final_balance == pytest.approx(mean, abs=1e-9)


def test_rounding_case_really_lands_below_its_start():
    chase = Chase(0.125, 1.07, 0.2, 5)
    steps, _, lands = play_cycles(chase, np.array([107]))
    assert (lands[0, : steps[0]] < 107).any()


@pytest.mark.parametrize("args", [(1, 100, 1, 1), (0.5, 10, 0.5, 0.5), (0.125, 10, 0.125, 0.125)])
def test_loss_limit_of_one_stake_leaves_only_a_first_spin_win(args):
    # The first stake may be played; after a miss the next would break the limit. Only a win on
    # the half reaches a one-unit goal.
    result = forecast(*args)
    assert result.probability == pytest.approx(18 / 37, abs=1e-15)
    assert result.loss_limit_chance == pytest.approx(19 / 37, abs=1e-15)
    assert result.expected_spins == pytest.approx(1.0, abs=1e-15)


@pytest.mark.parametrize("args", [(1, 1000, 1, 1000), (0.5, 600, 0.5, 500)])
def test_one_unit_goal_with_a_bankroll_that_never_binds(args):
    # Every first win nets a unit or more and reaches the goal, except one on the last rung, which
    # nets nothing and starts the chase over from the same balance.
    wins, all_missed = first_wins()
    again = sum(chance for chance, net in wins if net == 0)
    cycle_spins = sum(reach for reach in np.cumprod([1.0] + [(37 - len(c)) / 37 for c in COVERED])[:36])
    result = forecast(*args)
    assert result.probability == pytest.approx(sum(chance for chance, net in wins if net >= 1) / (1 - again), rel=1e-13)
    assert result.misses_chance == pytest.approx(all_missed / (1 - again), rel=1e-12)
    assert result.expected_spins == pytest.approx(cycle_spins / (1 - again), rel=1e-13)
    assert result.loss_limit_chance == 0.0


@pytest.mark.parametrize(
    "args",
    [
        (1, 100, 10, 50),
        (1, 100, 50, 20),  # the loss limit cuts cycles short near it
        (2, 50, 20, 30),
        (0.1, 50, 5, 50),
        (0.3, 10.1, 2.2, 3.3),
        (3, 100.5, 20, 40),
        (0.125, 20, 3, 10),
        (0.015, 1, 0.02, 0.55),
        (0.005, 1, 0.01, 0.18),
        (0.015, 20, 2, 10),  # over a thousand balances reach one another
        (1.005, 50, 20, 30),
        (0, 10, 1, 5),  # the balance never moves; only 36 misses end the chase
    ],
)
def test_same_chance_and_spins_as_the_plain_solver(args):
    plain = plain_exact.forecast(*args)
    result = forecast(*args)
    assert result.probability == pytest.approx(plain.probability, abs=1e-12)
    assert result.expected_spins == pytest.approx(plain.expected_spins, rel=1e-12)
    assert result.balances == plain.balances
    # A finer unit's balances may be solved as one band, all of them together, not group by group.
    assert plain.solved_together <= result.solved_together <= result.balances


@pytest.mark.parametrize(
    "args",
    [
        (1, 100, 10, 50),
        (1, 100, 50, 20),
        (1, 30, 40, 10),  # the loss limit is near for the whole chase
        (5, 1000, 300, 200),
        (1, 10**6, 10**5, 10**6),  # a hundred thousand balances
    ],
)
def test_expected_net_is_minus_a_37th_of_the_stakes(args):
    # Every bet returns 36/37 of its stake on average and int amounts are never rounded.
    result = forecast(*args)
    assert result.expected_staked == result.expected_spins * args[0]
    assert result.expected_net == pytest.approx(-result.expected_staked / 37, rel=1e-9)
    assert result.expected_final_balance == pytest.approx(args[1] + result.expected_net, rel=1e-15)
    assert result.final_chances.sum() == pytest.approx(1.0, abs=1e-12)


@pytest.mark.parametrize("args", [(1, 100, 10, 50), (0.1, 50, 5, 4), (3, 100.5, 20, 40)])
def test_whole_cent_recurrence_agrees_with_the_sparse_solve(args):
    fast = forecast(*args)
    sparse = solve_sparse(Chase(*args), Budget().start())
    for name in ("probability", "loss_limit_chance", "misses_chance", "expected_spins", "expected_final_balance"):
        assert getattr(fast, name) == pytest.approx(getattr(sparse, name), rel=1e-11, abs=1e-14)
    assert fast.balances == sparse.balances
    np.testing.assert_array_equal(fast.final_cents, sparse.final_cents)
    np.testing.assert_allclose(fast.final_chances, sparse.final_chances, rtol=1e-10)


@pytest.mark.parametrize(
    "args, budget, reason, at_least",
    [
        ((1, 100, 200, 50), Budget(balances=100), "the chase can reach 218 balances, more than the limit of 100", 218),
        (
            # The search stops as soon as it has reached more than the limit (4,582 in all).
            (0.015, 100, 10, 50),
            Budget(fine_balances=1000),
            "the search for the balances the chase can reach passed the limit of 1,000 for a base unit "
            "finer than a cent",
            1001,
        ),
        (
            (0.015, 100, 10, 50),
            Budget(balances=6000),
            "the chase spans 6,128 balances, more than the limit of 6,000",
            6128,
        ),
        # Given up at the first look at the clock: the count is of the balances reached by then.
        ((0.015, 100, 10, 50), Budget(seconds=0), "solving took longer than the 0 s allowed", 2),
    ],
)
def test_a_solve_past_its_budget_is_skipped_with_the_reason(args, budget, reason, at_least):
    with pytest.raises(ExactSkipped) as skipped:
        forecast(*args, budget=budget)
    assert str(skipped.value).startswith(reason)
    assert skipped.value.balances >= at_least


def test_a_million_balances_fit_the_default_budget():
    result = forecast(0.1, 1_000_000, 100_000, 1_000_000)
    assert result.balances == 1_000_018
    assert result.probability < 1e-300


@pytest.mark.parametrize("args", [(1, 100, 10, 50), (0.015, 100, 10, 50)])
def test_progress_hears_of_the_solve_up_to_its_end(args):
    heard = []
    forecast(*args, progress=lambda done, total: heard.append((done, total)))
    assert heard and heard[-1][0] == heard[-1][1] > 0
    assert all(0 <= done <= total for done, total in heard)


class RoundsHuge(float):
    def __round__(self, digits=None):
        return 10**30


@pytest.mark.parametrize(
    "args, error, message",
    [
        (("1", 100, 10, 50), TypeError, "base_unit must be an int or a float, not str"),
        ((1, True, 10, 50), TypeError, "initial_balance must be an int or a float, not bool"),
        ((1, 100, math.nan, 50), ValueError, "goal must be finite"),
        ((1, 100, 10, -math.inf), ValueError, "max_loss must be finite"),
        ((-1, 100, 10, 50), ValueError, "base_unit must not be negative"),
        ((1, 10**12, 10, 50), ValueError, "initial_balance is too large for the exact solver"),
        # A number whose own round() is huge: the chase holds what round() gives, so that is checked.
        ((1, RoundsHuge(100), 10, 50), ValueError, r"round\(initial_balance, 2\) is too large"),
    ],
)
def test_amounts_it_cannot_solve_are_refused(args, error, message):
    with pytest.raises(error, match=message):
        forecast(*args)


@given(st.floats(min_value=-1e9, max_value=1e9, allow_nan=False))
def test_rounding_to_hundredths_is_pythons_round(value):
    tricky = np.array([value, value / 1000, round(value, 3) + 0.005, round(value, 2) - 0.015])
    expected = [round(x, 2) for x in tricky.tolist()]
    assert (round_hundredths(tricky) / 100).tolist() == expected
    assert (round_hundredths_in_doubles(tricky) / 100).tolist() == expected


@pytest.mark.parametrize(
    "args",
    [
        (1, 100, 10, 50),
        (0.125, 20, 3, 10),
        (0.5, 30, 10, 25),
        (2, 50, 20, 30),
    ],
)
def test_solver_agrees_with_strategy_estimate(velmora, args):
    random.seed(20240601)
    estimate = velmora.Velmora_Percentage(*args, True) / 100
    exact = forecast(*args).probability
    standard_error = math.sqrt(exact * (1 - exact) / 10000)
    assert 0 < exact < 1
    assert abs(estimate - exact) <= 4.5 * standard_error


def test_the_lattice_filter_is_scipys_lfilter_to_the_bit():
    from scipy.signal import lfilter as scipy_lfilter

    from velmora_sandbox.exact.recurrence import _linear_filter, lfilter

    assert _linear_filter() is not None  # the core alone, not the fallback
    rng = np.random.default_rng(19)
    for length in (2, 5, 38):
        denominator = np.concatenate(([1.0], -rng.random(length - 1) / length))
        given, state = rng.random(200), rng.random(length - 1)
        ours, theirs = lfilter([1.0], denominator, given, zi=state), scipy_lfilter([1.0], denominator, given, zi=state)
        for mine, scipys in zip(ours, theirs):
            assert mine.tobytes() == scipys.tobytes()
