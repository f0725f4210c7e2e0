"""The course of a chase (spins, table time, deepest dip) and the tail risk of its net result,
held to a brute-force enumeration of spin paths, to a seeded simulation of the real strategy at the
sandbox table, to the forecast's own expected spins and loss-limit chance, and to hand-worked
tails."""

import math

import numpy as np
import pytest
from course_enumeration import enumerate_course
from course_simulation import simulate_course

from velmora_sandbox.exact import Chase, ExactSkipped, forecast, wilson_interval
from velmora_sandbox.exact import course as course_module
from velmora_sandbox.exact.course import chase_course
from velmora_sandbox.exact.risk import tail_risk
from velmora_sandbox.table.profiles import DEFAULT_TABLE

# Small chases: the loss limit near (short cycles), far (36 misses), a float start, a start that
# plays no spin, an int and a float base unit, a goal that a late win overshoots.
SMALL = [(5, 100, 10, 50), (2, 20, 6, 9), (1, 10, 3, 5), (0.5, 12.5, 1.5, 4), (1, 30, 4, 40), (3, 20, 2, 1.5)]


@pytest.mark.parametrize("amounts", SMALL, ids=str)
def test_the_course_is_the_enumerated_one(amounts):
    spins, dips, _, dropped = enumerate_course(*amounts, cutoff=1e-13)
    course = chase_course(Chase(*amounts))
    unit = course.unit_cents
    tolerance = dropped + 1e-12
    assert set(d % unit for d in dips) == {0}  # every dip is whole base units
    assert dict(enumerate(course.spins.tolist())) == pytest.approx(
        {n: spins.get(n, 0.0) for n in range(max(course.spins.size, max(spins) + 1))}, abs=tolerance
    )
    assert dict(enumerate(course.dips.tolist())) == pytest.approx(
        {k: dips.get(k * unit, 0.0) for k in range(max(course.dips.size, max(dips) // unit + 1))}, abs=tolerance
    )


@pytest.mark.parametrize("amounts", SMALL + [(0.1, 100, 10, 50), (0.2, 100, 10, 50), (1, 500, 50, 200)], ids=str)
def test_the_course_agrees_with_the_forecast(amounts):
    """Every distribution sums to 1, the mean spins are the forecast's, and the chance of being
    down by the loss limit at some point is at least the chance of stopping there."""
    chase = Chase(*amounts)
    course, exact = chase_course(chase), forecast(*amounts)
    assert math.fsum(course.spins) + course.spins_left_out == pytest.approx(1, abs=1e-14)
    assert course.spins_left_out <= course_module.SPIN_TAIL
    assert math.fsum(course.dips) == pytest.approx(1, abs=1e-14)
    assert course.expected_spins == pytest.approx(exact.expected_spins, rel=1e-10, abs=1e-12)
    stop_depth = chase.start_cents - int(exact.final_cents.min())  # where the lowest ending lies
    assert course.chance_down(stop_depth) >= exact.loss_limit_chance - 1e-14
    assert course.chance_down(stop_depth + course.unit_cents) == 0.0  # no balance below the lowest end
    assert np.all(np.diff(course.down_at_least) <= 1e-16) and course.down_at_least[0] == pytest.approx(1)


def test_the_course_is_what_the_strategy_plays_at_the_sandbox_table(velmora):
    """2,000 seeded chases of the real strategy: each chase's table time is its spins times the
    table's spin time, and the shares done within n spins and down at least x sit inside the exact
    chances' 99.9% intervals."""
    amounts = (5, 100, 10, 50)
    chases = 2000
    played = simulate_course(velmora, DEFAULT_TABLE, *amounts, chases=chases, seed=11)
    course = chase_course(Chase(*amounts))
    assert {seconds for spins, seconds, _, _ in played} == {
        spins * DEFAULT_TABLE.seconds_a_spin for spins, *_ in played
    }
    z = 3.29
    for n in (2, 4, 8, 12):
        share = sum(spins <= n for spins, *_ in played) / chases
        low, high = wilson_interval(share, chases, z)
        assert low <= course.done_by[n] <= high, n
    for depth in (5, 15, 30, 50):
        share = sum(100 - lowest >= depth for _, _, lowest, _ in played) / chases
        low, high = wilson_interval(share, chases, z)
        assert low <= course.chance_down(depth * 100) <= high, depth


def test_a_finer_unit_and_a_course_past_its_budget_are_refused(monkeypatch):
    with pytest.raises(ExactSkipped, match="whole cents only"):
        chase_course(Chase(0.015, 100, 10, 50))
    monkeypatch.setattr(course_module, "MOST_CELLS", 10_000)
    with pytest.raises(ExactSkipped, match=r"1,000 balances x 256 spins, more than the limit of 10,000"):
        chase_course(Chase(0.01, 100, 10, 50))


@pytest.mark.parametrize(
    "nets, chances, level, at_risk, shortfall",
    [
        # The worst 5% all lie in the -1.00 atom.
        ([-100, 0, 100], [0.1, 0.4, 0.5], 0.95, 1.0, 1.0),
        # The worst 20%: half of it -1.00, half 0.00 (the atom at the value at risk counts for what fills it).
        ([-100, 0, 100], [0.1, 0.4, 0.5], 0.8, 0.0, 0.5),
        # Past the losses, the value at risk is a gain: negative.
        ([-100, 200], [0.1, 0.9], 0.5, -2.0, (0.1 * 1 - 0.4 * 2) / 0.5),
        # Order and scale of the chances do not matter.
        ([300, -500, 0], [2.0, 1.0, 1.0], 0.75, 5.0, 5.0),
    ],
)
def test_tail_risk_by_hand(nets, chances, level, at_risk, shortfall):
    risk = tail_risk(np.array(nets), np.array(chances), level)
    assert risk.value_at_risk == pytest.approx(at_risk)
    assert risk.expected_shortfall == pytest.approx(shortfall)


def test_tail_risk_of_a_chase_is_the_sorted_outcomes_worst_share():
    """Against the plain reading: sort every ending from the worst, and average the worst 1 - level."""
    exact = forecast(1, 100, 10, 50)
    nets = exact.final_cents - 10000
    for level in (0.5, 0.9, 0.99):
        risk = tail_risk(nets, exact.final_chances, level)
        outcomes = sorted(zip(-nets / 100, exact.final_chances), reverse=True)
        left, total, value = 1 - level, 0.0, None
        for loss, chance in outcomes:
            taken = min(chance, left)
            total += taken * loss
            left -= taken
            if left <= 1e-15:
                value = loss
                break
        assert risk.value_at_risk == value
        assert risk.expected_shortfall == pytest.approx(total / (1 - level), rel=1e-12)
