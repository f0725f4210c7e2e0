"""The series forecast held to the forecast as it was (`plain_series`, stepped in numpy over the
dense rectangle of bankroll and goals), and its own parts to what they stand for: the binomial
count of goals to exact rational arithmetic, the compiled chain to its refusals."""

import math
from fractions import Fraction

import numpy as np
import plain_series
import pytest

from velmora_sandbox.exact import series
from velmora_sandbox.exact._series_chain import goal_counts, solve_band
from velmora_sandbox.exact.binomial import binomial_pmf


def by_cents(forecast) -> dict:
    return dict(zip(forecast.bankroll_cents.tolist(), forecast.bankroll_chances.tolist()))


def padded(one: np.ndarray, other: np.ndarray) -> tuple[np.ndarray, np.ndarray]:
    size = max(one.size, other.size)
    return np.pad(one, (0, size - one.size)), np.pad(other, (0, size - other.size))


@pytest.mark.parametrize(
    "args, chases, reset, half",
    [
        ((5, 100, 10, 50), 200, False, False),
        ((5, 100, 10, 50), 1000, False, False),
        ((1, 100, 10, 50), 300, False, False),  # many counts of goals, each over its own bankrolls
        ((1, 60, 10, 50), 40, False, False),  # the first chase that loses ends the series
        ((0.5, 30, 2, 25), 60, False, False),  # a finer unit: one kernel per bankroll reached
        ((10, 20, 5, 15), 30, False, True),  # the half-back table, each chase from the last
        ((0.125, 2, 0.25, 1), 3, False, False),  # finer than a cent: a kernel per bankroll, scattered
        ((1, 100, 10, 50), 2000, True, False),
        ((5, 100, 10, 50), 333, True, False),  # band points not evenly spaced
        ((10, 20, 5, 15), 50, True, True),
    ],
)
def test_forecast_keeps_to_the_one_stepped_over_the_dense_rectangle(args, chases, reset, half):
    bands_at = series.band_points(chases)
    before = plain_series.series_forecast(*args, chases=chases, reset=reset, half_back_table=half, bands_at=bands_at)
    now = series.series_forecast(*args, chases=chases, reset=reset, half_back_table=half, bands_at=bands_at)
    old, new = by_cents(before), by_cents(now)
    assert max(abs(old.get(cents, 0.0) - new.get(cents, 0.0)) for cents in old.keys() | new.keys()) < 1e-12
    assert before.goals_skipped is None and now.goals_skipped is None
    assert np.abs(np.subtract(*padded(before.goal_chances, now.goal_chances))).max() < 1e-12
    assert len(now.bands) == len(before.bands)
    for was, is_now in zip(before.bands, now.bands):
        assert is_now[:3] == was[:3]  # the number of chases and the interval's ends, on the lattice
        assert is_now[3] == pytest.approx(was[3], rel=1e-12, abs=1e-12)
    assert now.expected_played == pytest.approx(before.expected_played, rel=1e-12)
    assert now.expected_net == pytest.approx(before.expected_net, rel=1e-12, abs=1e-12)
    assert now.cut_short == pytest.approx(before.cut_short, abs=1e-12)
    assert now.truncated <= max(before.truncated, 1e-15) * 1.001 + 1e-15


def test_a_goal_count_past_the_dense_rectangles_budget_is_worked_out():
    # The README's series without reset: the dense rectangle ran out of work before the end.
    before = plain_series.series_forecast(1, 100, 10, 50, chases=1000, reset=False)
    now = series.series_forecast(1, 100, 10, 50, chases=1000, reset=False)
    assert before.goal_chances is None and now.goals_skipped is None
    assert now.goal_chances.sum() == pytest.approx(1.0, abs=1e-12)
    assert (now.goal_chances >= 0).all()
    # Every chase played reaches the goal with the first chase's chance, whatever its bankroll
    # (a whole-cent unit: one kernel), so the goals expected are that chance a chase played.
    _, won, chances, _ = series._Kernels(1, 10, 50, False, None).at(100)
    chance = float(chances[won].sum())
    assert now.expected_goals == pytest.approx(chance * now.expected_played, rel=1e-12)
    assert by_cents(now) == by_cents(before)


def test_a_goal_count_beyond_the_budget_is_refused_before_any_of_it_is_done(monkeypatch):
    def never(*args, **kwargs):
        raise AssertionError("the joint chain was stepped")

    monkeypatch.setattr(series._GoalWork, "counts", never)
    monkeypatch.setattr(series, "GOAL_WORK", 1e6)
    refused = series.series_forecast(1, 100, 10, 50, chases=1000, reset=False)
    assert refused.goal_chances is None and "1,000,000 steps" in refused.goals_skipped
    monkeypatch.undo()
    worked = series.series_forecast(1, 100, 10, 50, chases=1000, reset=False)
    # Refused, the bankroll may settle into its geometric tail; within what that leaves out.
    old, new = by_cents(refused), by_cents(worked)
    assert max(abs(old.get(c, 0.0) - new.get(c, 0.0)) for c in old.keys() | new.keys()) < 1e-12


@pytest.mark.parametrize("n", [1, 2, 7, 16, 40, 90])
@pytest.mark.parametrize("p", [Fraction(1, 1000), Fraction(1, 7), Fraction(1, 2), Fraction(798, 1000)])
def test_binomial_chances_are_the_exact_ones_to_12_places(n, p):
    exact = [math.comb(n, k) * p**k * (1 - p) ** (n - k) for k in range(n + 1)]
    ours = binomial_pmf(n, float(p))
    for k, chance in enumerate(exact):
        # Far in a tail the exponent's own rounding (its size times 1e-16) is the relative error.
        assert ours[k] == pytest.approx(float(chance), rel=1e-12, abs=1e-300)


@pytest.mark.parametrize("n, p", [(100_000, 0.715), (100_000, 1e-6), (3, 0.0), (3, 1.0), (0, 0.3)])
def test_binomial_chances_add_up_to_one_around_their_mean(n, p):
    chances = binomial_pmf(n, p)
    assert chances.sum() == pytest.approx(1.0, abs=1e-12)
    assert float(np.arange(n + 1) @ chances) == pytest.approx(n * p, rel=1e-12, abs=1e-12)


def kernel(lowest, missed, reached):
    return (lowest, np.array(missed, dtype=float).tobytes(), np.array(reached, dtype=float).tobytes())


@pytest.mark.parametrize("copies", [1, 2])  # one kernel for all (summed), or one per bankroll (scattered)
def test_the_chain_steps_a_small_walk_as_counted_by_hand(copies):
    # From index 5, alive from 4: down one (a miss, 0.6) or up one (a goal, 0.4), two chases.
    kernels = [kernel(-1, [0.6, 0.0, 0.0], [0.0, 0.0, 0.4])] * copies
    ids = np.zeros(10, dtype=np.int32).tobytes()
    tops = np.array([100, 100], dtype=np.int64).tobytes()
    chances, work, dropped = goal_counts(kernels, ids, 0, 5, 4, tops, False, 0.0)
    # Index 4 is still alive, so both chases play: no goal 0.36, one 0.48, two 0.16.
    assert np.frombuffer(chances).tolist() == pytest.approx([0.36, 0.48, 0.16], abs=1e-15)
    assert work == 6 and dropped == 0
    stopped, _, _ = goal_counts(kernels, ids, 0, 5, 5, tops, False, 0.0)  # below 5 a series stops
    assert np.frombuffer(stopped).tolist() == pytest.approx([0.6, 0.24, 0.16], abs=1e-15)


@pytest.mark.parametrize(
    "kernels, ids, error",
    [
        ([kernel(0, [0.5], [0.2, 0.3])], np.zeros(4, dtype=np.int32), "as long"),
        ([kernel(0, [0.5], [0.5])] * 2, np.full(4, -1, dtype=np.int32), "no kernel"),
        ([(0, b"\0" * 7, b"\0" * 7)], np.zeros(4, dtype=np.int32), "whole items"),
    ],
)
def test_the_chain_refuses_what_it_cannot_step(kernels, ids, error):
    with pytest.raises(ValueError, match=error):
        goal_counts(kernels, ids.tobytes(), 0, 1, 0, np.array([10], dtype=np.int64).tobytes(), False, 0.0)


@pytest.fixture
def tails(monkeypatch):
    """What each solve of a series' rest gave: its result, or None where it was refused."""
    given = []
    solve = series.Tail.solve

    def kept(self, *args):
        given.append(solve(self, *args))
        return given[-1]

    monkeypatch.setattr(series.Tail, "solve", kept)
    return given


@pytest.mark.parametrize(
    "args, chases, bands_at, taken",
    [
        ((5, 100, 10, 50), 100_000, (), True),  # no band: the rest from the refusal of the goals on
        ((1, 500, 50, 200), 20_000, (0, 10), True),
        # A series still going after the last chase has a chance far above 1e-18: stepped to the end.
        ((2, 100, 10, 50), 5000, (), False),
    ],
)
def test_the_rest_of_a_series_in_one_solve_keeps_to_the_one_stepped(tails, args, chases, bands_at, taken):
    before = plain_series.series_forecast(*args, chases=chases, reset=False, bands_at=bands_at)
    now = series.series_forecast(*args, chases=chases, reset=False, bands_at=bands_at)
    assert tails and (tails[-1] is not None) == taken
    old, new = by_cents(before), by_cents(now)
    assert max(abs(old.get(cents, 0.0) - new.get(cents, 0.0)) for cents in old.keys() | new.keys()) < 1e-12
    assert [band[:3] for band in now.bands] == [band[:3] for band in before.bands]
    assert [band[3] for band in now.bands] == pytest.approx([band[3] for band in before.bands], rel=1e-12)
    assert now.cut_short == pytest.approx(before.cut_short, abs=1e-12)
    # The stepped chain drops bankrolls below 1e-18 at the top (`truncated`, some 1e-13), each
    # with thousands of chases still to play: the solve, which keeps them, plays them too.
    assert now.expected_played == pytest.approx(before.expected_played, rel=1e-10)
    assert now.expected_net == pytest.approx(before.expected_net, rel=1e-11)
    assert now.truncated <= before.truncated + 1e-15


def test_a_banded_system_is_solved_as_the_dense_one(rng=np.random.default_rng(3)):
    size, below, above = 40, 3, 5
    dense = np.zeros((size, size))
    rows = np.zeros((size, below + above + 1))
    for r in range(size):
        for c in range(max(0, r - below), min(size, r + above + 1)):
            dense[r, c] = rows[r, c - r + below] = -rng.random() / 9
        dense[r, r] = rows[r, below] = 1.0
    rhs = rng.random(size)
    solved = np.frombuffer(solve_band(rows.tobytes(), size, below, above, rhs.tobytes()))
    assert solved == pytest.approx(np.linalg.solve(dense, rhs), rel=1e-13)
    rows[0, below] = 0.0  # the first pivot, before any elimination reaches it
    with pytest.raises(ValueError, match="zero pivot"):
        solve_band(rows.tobytes(), size, below, above, rhs.tobytes())
    with pytest.raises(ValueError, match="size rows"):
        solve_band(rows.tobytes(), size + 1, below, above, rhs.tobytes())
