"""Planning backwards: every goal, loss limit and whole-cent base unit in a grid solved exactly,
the settings that meet a player's constraints, and the frontier among them.

A chase with a base unit of whole cents is fixed, in base units, by its (top, low) (sweep.py), and
the same pair turns up for many goals, loss limits and amounts: a grid of them needs one exact
solve per distinct pair, however many settings it holds. Within one goal and loss limit, the
amounts of one run share the chance of each ending and differ only in the expected cost, which
grows with the amount, so only a run's smallest amount can be on the frontier; the others are
named with it.

The frontier is the settings that meet the constraints and that no other one beats on the chance
of the goal, the expected cost and the chance of the loss limit at once (at least as good on all
three and better on one).
"""

import math
import time
from dataclasses import dataclass

import numpy as np

from .chase import ExactSkipped
from .sweep import Sweep, lattice_keys, sweep

# Distinct chases in base units a search may solve (each in about a millisecond), and the settings
# (goal, loss limit, amount) it may hold.
MOST_SOLVES = 20_000
MOST_SETTINGS = 5_000_000
SECONDS = 60.0


@dataclass(frozen=True)
class Setting:
    """One goal and loss limit with a run of base units that share their chance."""

    goal: object
    max_loss: object
    unit_cents: int  # the run's smallest amount, its cheapest
    last_cents: int  # the run's largest: every amount between has the same chances, at a higher cost
    probability: float
    loss_limit_chance: float
    misses_chance: float
    expected_spins: float
    expected_cost: float  # minus the expected net result, in the table's currency a chase


@dataclass(frozen=True)
class Constraints:
    least_chance: float  # of the goal, 0 to 1
    most_loss_limit: float  # chance of the loss limit, 0 to 1
    most_cost: float | None = None  # expected loss a chase, in the table's currency
    most_spins: float | None = None  # expected spins

    def misses(self, setting: Setting) -> dict:
        """How far `setting` falls short of each constraint it does not meet: points of chance,
        and the excess of cost and spins."""
        short = {}
        if setting.probability < self.least_chance:
            short["chance"] = 100 * (self.least_chance - setting.probability)
        if setting.loss_limit_chance > self.most_loss_limit:
            short["loss_limit"] = 100 * (setting.loss_limit_chance - self.most_loss_limit)
        if self.most_cost is not None and setting.expected_cost > self.most_cost:
            short["cost"] = setting.expected_cost - self.most_cost
        if self.most_spins is not None and setting.expected_spins > self.most_spins:
            short["spins"] = setting.expected_spins - self.most_spins
        return short

    def meets(self, setting: Setting) -> bool:
        return not self.misses(setting)

    def distance(self, setting: Setting) -> float:
        """How far `setting` is from meeting every constraint: the points of chance it lacks, plus
        its cost and spins over their limits as percentages of those limits."""
        short = self.misses(setting)
        return (
            short.get("chance", 0.0)
            + short.get("loss_limit", 0.0)
            + 100 * short.get("cost", 0.0) / max(self.most_cost or 0.0, 0.01)
            + 100 * short.get("spins", 0.0) / max(self.most_spins or 0.0, 1.0)
        )


@dataclass(frozen=True)
class Grid:
    """Every setting of a search and the sweep of each goal and loss limit."""

    goals: tuple
    max_losses: tuple
    sweeps: dict  # (goal index, loss index) -> Sweep
    settings: tuple  # of Setting, every run of every sweep that was solved
    amounts: int  # goal, loss limit and amount triples covered
    solves: int  # distinct chases in base units solved
    seconds: float

    def chance_at(self, cents: int) -> np.ndarray:
        """The chance of the goal with a base unit of `cents`, per goal (rows) and loss limit
        (columns); NaN where that amount does not fit or was not solved."""
        table = np.full((len(self.goals), len(self.max_losses)), np.nan)
        for (row, column), swept in self.sweeps.items():
            where = swept.at(cents)
            if where is not None:
                table[row, column] = swept.probability[where]
        return table


def search(balance, goals, max_losses, amounts_of, *, seconds: float = SECONDS) -> Grid:
    """Every setting of `goals` x `max_losses` x `amounts_of(goal, max_loss)` (whole cents,
    ascending), solved exactly. Raises ExactSkipped, with the count that passed its limit, before
    a search too large for the limits, or once it has taken longer than `seconds`."""
    began = time.monotonic()
    grid_amounts, keys, total = {}, set(), 0
    for row, goal in enumerate(goals):
        for column, max_loss in enumerate(max_losses):
            amounts = np.asarray(amounts_of(goal, max_loss), dtype=np.int64)
            total += amounts.size
            if total > MOST_SETTINGS:
                raise ExactSkipped(
                    f"the search would cover more than {MOST_SETTINGS:,} settings (goal, loss limit and base "
                    "unit); give fewer goals, loss limits or base units",
                    total,
                )
            grid_amounts[row, column] = amounts
            if amounts.size:
                plays, top, low = lattice_keys(balance, goal, max_loss, amounts)
                keys |= set(zip(top[plays].tolist(), low[plays].tolist()))
            if len(keys) > MOST_SOLVES:
                raise ExactSkipped(
                    f"the search would need more than {MOST_SOLVES:,} exact solves (distinct chases in base units); "
                    "give fewer goals, loss limits or base units",
                    len(keys),
                )
    solved, sweeps, settings = {}, {}, []
    for (row, column), amounts in grid_amounts.items():
        if time.monotonic() - began > seconds:
            raise ExactSkipped(
                f"the search took longer than the {seconds:g} s allowed ({len(sweeps):,} of {len(grid_amounts):,} "
                "goal and loss limit pairs solved)",
                len(solved),
            )
        goal, max_loss = goals[row], max_losses[column]
        swept = sweep(balance, goal, max_loss, amounts, solved=solved)
        sweeps[row, column] = swept
        settings += _settings_of(swept, goal, max_loss)
    return Grid(tuple(goals), tuple(max_losses), sweeps, tuple(settings), total, len(solved), time.monotonic() - began)


def _settings_of(swept: Sweep, goal, max_loss) -> list[Setting]:
    found = []
    for run in swept.runs:
        if run.key is None or run.skipped or math.isnan(run.probability):
            continue  # a chase that plays no spin is no setting to choose
        found.append(
            Setting(
                goal,
                max_loss,
                run.first,
                run.last,
                run.probability,
                run.loss_limit_chance,
                run.misses_chance,
                run.expected_spins,
                -run.net_per_unit * run.first / 100,
            )
        )
    return found


def frontier(settings) -> list[Setting]:
    """The settings that no other one beats: at least as high a chance, at most the cost and at most
    the loss limit's chance, and better on one; highest chance first."""
    ordered = sorted(settings, key=lambda s: (-s.probability, s.expected_cost, s.loss_limit_chance))
    kept, costs, losses = [], [], []
    for setting in ordered:
        # Sorted so, only an earlier setting can beat this one, and one that beats an earlier
        # setting beats this too: the kept ones are enough to look at.
        if costs:
            cost, loss = np.asarray(costs), np.asarray(losses)
            at_most = (cost <= setting.expected_cost) & (loss <= setting.loss_limit_chance)
            better = at_most & (
                (cost < setting.expected_cost)
                | (loss < setting.loss_limit_chance)
                | (np.asarray([k.probability for k in kept]) > setting.probability)
            )
            if better.any():
                continue
        kept.append(setting)
        costs.append(setting.expected_cost)
        losses.append(setting.loss_limit_chance)
    return kept
