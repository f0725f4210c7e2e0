"""The exact answers a plan's page moves over: every goal and loss limit near the player's, for
each base unit the plan scored, solved in advance so that the page needs no solver.

The grid is bounded so that it adds a second or two to a plan at any amounts, most of it the best
play's solves (`bench/plan_page_bench.py` sets it beside the plan's own work): a few goals and loss limits
on each side of the player's (in steps of a round amount), the plan's candidates and the verdict's
base unit, each chase solved within a small budget, and the best any play could do solved for as
many goal and loss limit pairs as a budget of balances allows, nearest the player's first. What
lies outside it is said on the page.
"""

import math
from dataclasses import dataclass, field

from ..exact import ExactSkipped, Forecast
from ..exact.best_play import Points, best_play, ceiling, evaluate
from ..exact.chase import Budget
from ..exact.live import live_forecast
from ..money import from_cents, to_cents
from .fitting import too_large_for
from .plan_best import table_max

# Goals and loss limits on each side of the player's.
STEPS_EACH_SIDE = 4
# The most candidates the grid solves (with `--base-units` a player may name many), the verdict's
# base unit aside.
MOST_UNITS = 8
# One chase of the grid: far smaller than a plan's own budget, so that a grid point the player may
# never look at cannot hold the plan up. A chase past it is shown as skipped.
POINT_BUDGET = Budget(balances=200_000, fine_balances=20_000, seconds=2.0)
# The best play's solves for the whole grid, in balances (points above the loss limit) summed over
# the solves: a solve for one goal and loss limit answers every pair with the same sum of the two.
BEST_PLAY_BALANCES = 12_000


def round_step(cents: int) -> int:
    """The step of the grid around an amount of `cents`: the largest of 1, 2 or 5 times a power
    of ten no larger than a quarter of it, a cent at least."""
    if cents < 4:
        return 1
    quarter = cents / 4
    power = 10 ** math.floor(math.log10(quarter))
    return max(1, max(step * power for step in (1, 2, 5) if step * power <= quarter))


def amounts_around(cents: int, most: int | None = None) -> list[int]:
    """The player's amount and up to `STEPS_EACH_SIDE` round steps on each side, above zero and at
    most `most`, in cents."""
    step = round_step(cents)
    around = [cents + k * step for k in range(-STEPS_EACH_SIDE, STEPS_EACH_SIDE + 1)]
    return [value for value in around if value == cents or (value > 0 and (most is None or value <= most))]


@dataclass(frozen=True)
class GridPoint:
    """One chase of the grid: its exact forecast, or why there is none."""

    forecast: Forecast | None
    not_played: str | None = None  # the amount the base unit is larger than
    skipped: str | None = None  # why the solve was skipped

    def ceiling(self, goal, max_loss) -> float | None:
        """The most often any play that costs what this chase costs could reach the goal."""
        if self.forecast is None:
            return None
        return ceiling(round(goal, 2), round(max_loss, 2), self.forecast.expected_net)


@dataclass
class PlanGrid:
    goals: list  # amounts, lowest first
    losses: list
    units: list  # base units, smallest first
    at: tuple  # (goal, loss limit, base unit) indices of the player's own amounts
    half_back: bool  # the forecasts are the live chase's at a half-back table
    points: dict = field(default_factory=dict)  # (goal, loss, unit) indices -> GridPoint
    best: dict = field(default_factory=dict)  # (goal, loss) indices -> the best play's chance, 0 to 1
    best_skipped: str | None = None  # why the best play is missing where it is, if it is anywhere
    stake_unit: object = None  # the best play's stake unit

    def point(self, goal: int, loss: int, unit: int) -> GridPoint:
        return self.points[goal, loss, unit]

    @property
    def pairs(self) -> int:
        return len(self.goals) * len(self.losses)


def grid_units(report) -> list:
    """The plan's candidates (the first `MOST_UNITS`) and the verdict's base unit, smallest first."""
    units = [candidate.base_unit for candidate in report.candidates][:MOST_UNITS]
    verdict = report.verdict
    if verdict is not None and verdict.base_unit is not None:
        units.append(verdict.base_unit)
    by_cents = {}
    for unit in units:
        by_cents.setdefault(round(unit * 100, 6), unit)
    return [by_cents[key] for key in sorted(by_cents)]


def plan_grid(report) -> PlanGrid:
    """The grid around the amounts of `report`, a `runs.plan.PlanReport`."""
    balance = report.balance
    goal, max_loss = to_cents(round(report.goal, 2)), to_cents(round(report.max_loss, 2))
    goal_cents, loss_cents = amounts_around(goal), amounts_around(max_loss, to_cents(balance))
    goals, losses = [from_cents(cents) for cents in goal_cents], [from_cents(cents) for cents in loss_cents]
    units = grid_units(report)
    verdict = report.verdict
    chosen = verdict.base_unit if verdict is not None and verdict.base_unit is not None else report.chosen
    at = (goal_cents.index(goal), loss_cents.index(max_loss), units.index(chosen) if chosen in units else 0)
    half_back = report.profile.half_back_on_zero
    grid = PlanGrid(goals, losses, units, at, half_back)
    for g, goal in enumerate(goals):
        for m, loss in enumerate(losses):
            for u, unit in enumerate(units):
                grid.points[g, m, u] = solve_point(unit, balance, goal, loss, half_back=half_back)
    _solve_best_plays(grid, report)
    return grid


def solve_point(base_unit, balance, goal, max_loss, *, half_back: bool) -> GridPoint:
    larger = too_large_for(base_unit, balance, goal, max_loss)
    if larger is not None:
        return GridPoint(None, not_played=larger)
    try:
        return GridPoint(
            live_forecast(base_unit, balance, goal, max_loss, half_back_table=half_back, budget=POINT_BUDGET)
        )
    except ExactSkipped as skipped:
        return GridPoint(None, skipped=str(skipped))


def _solve_best_plays(grid: PlanGrid, report) -> None:
    """The best play's chance at as many pairs as `BEST_PLAY_BALANCES` allows, nearest first.

    Policy iteration finds the bet at every balance below the goal that no other bet improves on,
    and which bet that is depends on the goal's balance alone, not on where the play starts: one
    solve gives the best chance from every start, so every pair whose goal and loss limit add up
    to the same balance is read off it."""
    plays = report.plays
    if plays is None or plays.best is None:
        grid.best_skipped = "the plan solved no best play" + (f": {plays.skipped}" if plays and plays.skipped else "")
        return
    grid.stake_unit = plays.stake_unit
    options = dict(stake_unit=plays.stake_unit, table_max=table_max(report.profile), half_back=grid.half_back)
    by_target: dict = {}
    for g, goal in enumerate(grid.goals):
        for m, loss in enumerate(grid.losses):
            points = Points.of(report.balance, goal, loss, plays.stake_unit, grid.half_back)
            by_target.setdefault(points.target, []).append((g, m, points.start))
    mine = plays.best.points.target
    goal_at, loss_at, _ = grid.at

    def nearness(target):
        """Steps from the player's pair to the nearest pair this solve answers: first the pairs
        that one control moved from the player's amounts reaches."""
        steps = min(abs(g - goal_at) + abs(m - loss_at) for g, m, _ in by_target[target])
        return steps, abs(target - mine), target

    spent = 0
    for target in sorted(by_target, key=nearness):
        pairs = sorted(by_target[target], key=lambda pair: pair[2])
        if pairs[0][2] >= target:  # a goal of nothing: reached before any bet
            grid.best.update({(g, m): 1.0 for g, m, _ in pairs})
            continue
        if target == mine and plays.best.points.start < target:
            play = plays.best  # the plan's own solve
        else:
            if spent + target > BEST_PLAY_BALANCES:
                grid.best_skipped = (
                    f"the page solves the best play over at most {BEST_PLAY_BALANCES:,} balances in all, "
                    "nearest your goal and loss limit first"
                )
                continue
            g, m, _ = pairs[0]
            try:
                play = best_play(report.balance, grid.goals[g], grid.losses[m], **options)
            except ExactSkipped as skipped:
                grid.best_skipped = str(skipped)
                continue
            spent += target
        chances = evaluate(play.points, play.policy).chance
        for g, m, start in pairs:
            grid.best[g, m] = 1.0 if start >= target else float(min(1.0, max(0.0, chances[start])))
