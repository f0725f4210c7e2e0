"""The grid a plan's page moves over: its amounts around the player's, and its answers against
single solves of the same amounts."""

import pytest

from velmora_sandbox.exact.best_play import Points, best_play
from velmora_sandbox.exact.endings import forecast_endings
from velmora_sandbox.exact.live import live_forecast
from velmora_sandbox.runs.plan import plan_base_unit
from velmora_sandbox.runs.plan_best import table_max
from velmora_sandbox.runs.plan_grid import BEST_PLAY_BALANCES, amounts_around, plan_grid, round_step
from velmora_sandbox.runs.settings import PlanSettings
from velmora_sandbox.table.profiles import find_profile


@pytest.mark.parametrize(
    "cents, most, expected",
    [
        (1000, None, list(range(200, 1801, 200))),  # a goal of 10.00: steps of 2.00
        (5000, 10000, list(range(1000, 9001, 1000))),
        (20000, 25000, [5000, 10000, 15000, 20000, 25000]),  # at most the balance
        (1037, None, [237, 437, 637, 837, 1037, 1237, 1437, 1637, 1837]),  # the player's own cents kept
        (3, None, [1, 2, 3, 4, 5, 6, 7]),  # a cent apart, never nothing
        (0, None, [0, 1, 2, 3, 4]),  # a goal of nothing is kept; no amount below it
    ],
)
def test_amounts_around_the_players(cents, most, expected):
    assert amounts_around(cents, most) == expected


@pytest.mark.parametrize("cents, step", [(1000, 200), (5000, 1000), (20000, 5000), (999, 200), (400, 100), (2, 1)])
def test_round_step_is_one_two_or_five_times_a_power_of_ten(cents, step):
    assert round_step(cents) == step


@pytest.fixture(scope="module", params=[("European Roulette", 100, 10, 50), ("French Roulette Gold", 100, 10, 50)])
def planned(request, velmora):
    table, *amounts = request.param
    profile = find_profile(table)
    report = plan_base_unit(velmora, PlanSettings(profile, *amounts, profile.base_units, 8))
    return report, plan_grid(report)


def test_the_grid_holds_the_plans_own_answer_at_the_players_amounts(planned):
    report, grid = planned
    g, m, u = grid.at
    assert (grid.goals[g], grid.losses[m], grid.units[u]) == (report.goal, report.max_loss, report.verdict.base_unit)
    assert grid.point(g, m, u).forecast.probability == report.verdict.forecast.probability
    assert grid.best[g, m] == report.plays.best.probability


@pytest.mark.parametrize("where", [(0, 0, 0), (1, 7, 2), (6, 2, 3), (8, 8, 5), (4, 0, 4)])
def test_grid_points_are_the_single_solves_of_their_amounts(planned, where):
    report, grid = planned
    g, m, u = where
    goal, loss, unit = grid.goals[g], grid.losses[m], grid.units[u]
    point = grid.point(g, m, u)
    if unit > min(goal, loss):
        assert point.forecast is None and point.not_played
        return
    single = live_forecast(unit, report.balance, goal, loss, half_back_table=report.profile.half_back_on_zero)
    assert forecast_endings(point.forecast) == forecast_endings(single)
    assert point.forecast.expected_net == pytest.approx(single.expected_net, abs=1e-12)
    assert point.forecast.expected_spins == pytest.approx(single.expected_spins, rel=1e-12)
    assert point.forecast.final_cents.tolist() == single.final_cents.tolist()


def test_best_play_read_off_a_shared_solve_is_the_single_solve(planned):
    """Pairs with the same goal and loss limit in all share one solve; each is its own solve's."""
    report, grid = planned
    options = dict(
        stake_unit=grid.stake_unit, table_max=table_max(report.profile), half_back=report.profile.half_back_on_zero
    )
    checked = 0
    for (g, m), chance in sorted(grid.best.items())[::7]:
        single = best_play(report.balance, grid.goals[g], grid.losses[m], **options)
        assert chance == pytest.approx(single.probability, abs=1e-11), (grid.goals[g], grid.losses[m])
        checked += 1
    assert checked >= 4


def test_the_best_play_keeps_to_its_budget_nearest_first(planned):
    report, grid = planned
    assert 0 < len(grid.best) < grid.pairs and grid.best_skipped
    half_back = report.profile.half_back_on_zero

    def target(g, m):
        return Points.of(report.balance, grid.goals[g], grid.losses[m], grid.stake_unit, half_back).target

    g0, m0, _ = grid.at
    solved = {target(g, m) for g, m in grid.best} - {report.plays.best.points.target}
    assert sum(solved) <= BEST_PLAY_BALANCES
    # A step of either control, or of both, from the player's amounts shows the best play.
    assert all((g0 + dg, m0 + dm) in grid.best for dg in (-1, 0, 1) for dm in (-1, 0, 1))
