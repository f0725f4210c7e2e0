"""The comparison of systems: Velmora's row is plan's exact chance, nothing passes the best play,
the second zero costs every system, and a player's own system is solved or refused."""

import random
import textwrap

import pytest

from velmora_sandbox.exact.chase import ExactSkipped
from velmora_sandbox.exact.live import live_forecast
from velmora_sandbox.exact.system_solve import SystemBudget
from velmora_sandbox.runs.compare import SYSTEMS, compare_systems, default_unit, own_rows
from velmora_sandbox.runs.own_system import SystemRefused, own_system
from velmora_sandbox.runs.plan import _solve as plan_exact
from velmora_sandbox.runs.plan_best import best_plays
from velmora_sandbox.runs.settings import CompareSettings
from velmora_sandbox.table.profiles import AMERICAN, DEFAULT_TABLE, FRENCH_GOLD, PROFILES
from velmora_sandbox.table.wheel import Wheel


def settings(profile, balance=100, goal=10, max_loss=50, unit=1, systems=SYSTEMS, **more) -> CompareSettings:
    return CompareSettings(profile, balance, goal, max_loss, unit, tuple(systems), **more)


@pytest.fixture(scope="module")
def readme_reports():
    """The README's amounts compared at every table."""
    return {name: compare_systems(settings(profile)) for name, profile in PROFILES.items()}


@pytest.mark.parametrize("table", sorted(PROFILES))
def test_velmora_is_plans_exact_chance_and_nothing_passes_the_best_play(readme_reports, table):
    report = readme_reports[table]
    profile = report.profile
    velmora = next(row for row in report.rows if row.key == "velmora")
    if profile.half_back_on_zero:
        # What the player's chases at that table show: plan's live chance.
        expected = live_forecast(1, 100, 10, 50, half_back_table=True)
    else:
        expected, _ = plan_exact(1, 100, 10, 50, None, profile.pockets)
    assert velmora.goal == expected.probability
    assert velmora.expected_net == expected.expected_net
    plays = best_plays(profile, 100, 10, 50)
    assert report.best.goal == pytest.approx(plays.best.probability, abs=1e-12)
    assert report.above_bound == []
    assert all(row.solved for row in report.rows) and len(report.rows) == len(SYSTEMS)
    chances = [row.goal for row in report.rows]
    assert chances == sorted(chances, reverse=True)
    for row in report.rows:
        assert row.final_chances.sum() == pytest.approx(1, abs=1e-9)
        assert row.goal + row.loss_limit + row.other == pytest.approx(1, abs=1e-9)


def test_the_second_zero_costs_every_system_and_the_bound(readme_reports):
    double, single = readme_reports[AMERICAN.table], readme_reports[DEFAULT_TABLE.table]
    by_key = {row.key: row for row in single.rows}
    for row in [double.best, *double.rows]:
        reference = single.best if row.key == "best" else by_key[row.key]
        assert row.single_zero_goal == pytest.approx(reference.goal, abs=1e-12)
        assert row.goal < row.single_zero_goal


@pytest.mark.parametrize(
    "profile, goal, max_loss, unit",
    [(DEFAULT_TABLE, 10, 50, 1), (FRENCH_GOLD, 1, 1, 0.2), (DEFAULT_TABLE, 300, 800, 5)],
)
def test_the_default_unit_leaves_a_progression_room(profile, goal, max_loss, unit):
    assert default_unit(profile, goal, max_loss) == unit


def test_the_wheel_draws_a_double_zero_only_when_it_has_one():
    single, draws = Wheel(5), random.Random(5)
    assert [single.spin() for _ in range(200)] == [draws.randrange(37) for _ in range(200)]  # as it always drew
    draws = {Wheel(seed, 38).spin() for seed in range(400)}
    assert draws == set(range(38))
    assert max(Wheel(seed).spin() for seed in range(400)) == 36


def written(tmp_path, body: str):
    path = tmp_path / "system.py"
    path.write_text(textwrap.dedent(body))
    return path


FLAT = """
    name = "mine"
    start = 0
    def bet(state, balance):
        return {bet}
    def after_win(state):
        return {win}
    def after_miss(state):
        return {miss}
"""


@pytest.mark.parametrize(
    "bet, win, miss, profile, message",
    [
        ('("even money", 0.015)', "0", "0", DEFAULT_TABLE, "the stake 0.015 is not one the table"),
        ('("even money", 0.1)', "0", "0", FRENCH_GOLD, "the stake 0.10 is not one the table 'French Roulette Gold'"),
        ('("straight up", 250)', "0", "0", DEFAULT_TABLE, "above the table's straight-up maximum of 200.00"),
        ('("red", 1)', "0", "0", DEFAULT_TABLE, "bet returned the kind 'red'; the kinds are"),
        ('("even money", -1)', "0", "0", DEFAULT_TABLE, "it must be more than 0"),
        ('("even money", 1)', "[state]", "0", DEFAULT_TABLE, "which is not hashable"),
        ('("even money", 1)', "0", "1 / state", DEFAULT_TABLE, "raised ZeroDivisionError"),
        ('"even money"', "0", "0", DEFAULT_TABLE, "not a (kind, stake) pair or None"),
    ],
)
def test_a_system_the_table_cannot_take_is_refused_saying_why(tmp_path, bet, win, miss, profile, message):
    path = written(tmp_path, FLAT.format(bet=bet, win=win, miss=miss))
    with pytest.raises(SystemRefused, match=message.replace("(", r"\(").replace(")", r"\)")):
        own_rows(settings(profile), own_system(path, profile))


def test_a_system_whose_state_keeps_growing_is_refused(tmp_path):
    path = written(tmp_path, FLAT.format(bet='("even money", 1)', win="state + 1", miss="state + 1"))
    with pytest.raises(ExactSkipped, match="its states do not stay finite"):
        own_rows(settings(DEFAULT_TABLE), own_system(path, DEFAULT_TABLE), SystemBudget(states=2_000))


@pytest.mark.parametrize(
    "body, message",
    [("name = 'x'\n", "defines no start, bet, after_win, after_miss"), ("1/0\n", "failed to load: ZeroDivisionError")],
)
def test_a_file_that_is_no_system_is_refused(tmp_path, body, message):
    with pytest.raises(SystemRefused, match=message):
        own_system(written(tmp_path, body), DEFAULT_TABLE)
