"""The sweep over every whole-cent base unit against one exact solve per amount, and the endings of
a chase as percentages that are proper shares of one whole."""

import math

import numpy as np
import pytest

from velmora_sandbox.exact import forecast
from velmora_sandbox.exact.endings import ending_percentages, forecast_endings
from velmora_sandbox.exact.sweep import sweep
from velmora_sandbox.money import from_cents


@pytest.mark.parametrize(
    "balance, goal, max_loss, first, last",
    [
        (100, 10, 50, 10, 1000),  # the README's example over the table's range
        (100.1, 0.3, 0.7, 1, 40),  # float sums that a cent-exact test would get wrong
        (20, 3.33, 7.77, 1, 333),
        (1000, 10, 500, 100, 1000),  # the loss limit never within 36 stakes: long runs share a chance
    ],
)
def test_the_sweep_is_one_exact_solve_per_amount(balance, goal, max_loss, first, last):
    amounts = range(first, last + 1)
    swept = sweep(balance, goal, max_loss, amounts)
    brute = [forecast(from_cents(cents), balance, goal, max_loss) for cents in amounts]
    chances = np.array([exact.probability for exact in brute])
    assert np.array_equal(swept.probability, chances)
    assert np.array_equal(swept.expected_spins, [exact.expected_spins for exact in brute])
    assert np.array_equal(swept.misses_chance, [exact.misses_chance for exact in brute])
    assert swept.expected_net == pytest.approx([exact.expected_net for exact in brute], rel=1e-12, abs=1e-15)
    # The chance moves only at a breakpoint, and far fewer solves than amounts were needed.
    moved = {cents for cents, before, after in zip(amounts[1:], chances, chances[1:]) if before != after}
    assert moved <= set(swept.breakpoints)
    assert swept.solves == len(swept.breakpoints) + 1 < len(amounts) / 2
    best = swept.best
    assert swept.probability[best] == chances.max() and chances[:best].max(initial=0) < chances.max()


def test_the_cheapest_of_the_amounts_that_share_the_best_chance():
    swept = sweep(1000, 10, 500, range(100, 1000))
    sharing = swept.sharing_best
    assert swept.cents[sharing].tolist() == list(range(500, 1000))  # two wins of 5.00 to 9.99
    cheapest = swept.cheapest_best
    assert swept.cents[cheapest] == 500
    assert swept.expected_net[cheapest] == swept.expected_net[sharing].max()


def test_a_skipped_run_is_not_a_number_and_says_why():
    swept = sweep(1e6, 2e5, 1e6, [1, 100])
    assert math.isnan(swept.probability[0]) and "more than the limit" in swept.runs[0].skipped
    assert swept.best == 1


@pytest.mark.parametrize(
    "base_unit, balance, goal, max_loss",
    [
        (0.1, 100, 29000, 50),  # a huge goal, out of reach
        (0.01, 1000, 10000, 1000),
        (0.015, 100, 10, 50),  # finer than a cent
        (0.125, 100, 10, 50),
        (5, 100, 5, 50),  # a goal reached by one win
        (0.01, 100, 0.01, 100),
        (0, 100, 10, 50),  # no base unit: 36 misses, always
        (1, 100, 0, 50),  # no goal: reached before the first spin
    ],
)
def test_every_ending_is_a_share_of_one_whole(base_unit, balance, goal, max_loss):
    endings = forecast_endings(forecast(base_unit, balance, goal, max_loss))
    shares = (endings.goal, endings.loss_limit, endings.misses)
    assert all(0 <= share <= 100 for share in shares)
    assert math.fsum(shares) == pytest.approx(100, abs=1e-12)


@pytest.mark.parametrize(
    "chances, shares",
    [
        ((0.0, 0.0, 1.0000000000000003), (0.0, 0.0, 100.0)),
        ((-1e-17, 0.5, 0.5), (0.0, 50.0, 50.0)),
        ((0.25, 0.25, 0.5), (25.0, 25.0, 50.0)),
    ],
)
def test_float_error_is_clamped_out(chances, shares):
    assert tuple(vars(ending_percentages(*chances)).values()) == shares


def test_an_ending_that_is_not_a_number_is_refused():
    with pytest.raises(ValueError):
        ending_percentages(math.nan, 0.5, 0.5)
