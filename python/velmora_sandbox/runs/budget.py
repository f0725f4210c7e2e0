"""Planning backwards: from a balance and the player's constraints to the goals, loss limits and
base units that meet them, the frontier among those, and the cheapest.

The base units searched are the player's, or every whole-cent amount the table takes from its
smallest base unit to the largest that fits the goal, the balance, the max loss and the
straight-up maximum (as `plan`'s sweep). Each setting is the simulated chase solved exactly.
"""

from dataclasses import dataclass, field

import numpy as np

from ..exact import ExactSkipped
from ..exact.frontier import MOST_SETTINGS, MOST_SOLVES, SECONDS, Constraints, Grid, Setting, frontier, search
from ..money import from_cents, show_amount, show_cents, to_cents
from ..table.profiles import TableProfile
from .plan_sweep import largest_fitting, stakes_the_table_takes, sweep_amounts

# Shares of the balance searched when the player names no goals or loss limits.
DEFAULT_GOAL_SHARES = (0.02, 0.05, 0.1, 0.15, 0.2, 0.25, 0.3, 0.4, 0.5)
DEFAULT_LOSS_SHARES = (0.1, 0.2, 0.25, 0.3, 0.4, 0.5, 0.6, 0.75, 1.0)
FRONTIER_SHOWN = 12  # rows of the frontier shown; the JSON has all of them


@dataclass(frozen=True)
class BudgetSettings:
    """What a player asked a backwards search for."""

    profile: TableProfile
    balance: object
    constraints: Constraints
    goals: tuple
    max_losses: tuple
    base_units: tuple | None  # None: every whole-cent amount the table takes that fits


def default_amounts(balance, shares) -> tuple:
    """Shares of the balance, in whole cents, each once and above 0."""
    cents = sorted({round(to_cents(balance) * share) for share in shares} - {0})
    return tuple(from_cents(c) for c in cents)


@dataclass
class BudgetReport:
    settings: BudgetSettings
    grid: Grid | None
    skipped: str | None = None
    number: int | None = None
    document_path: object = None
    heat_map_path: object = None
    unsaved: list = field(default_factory=list)

    @property
    def meeting(self) -> list[Setting]:
        if self.grid is None:
            return []
        return [s for s in self.grid.settings if self.settings.constraints.meets(s)]

    @property
    def frontier(self) -> list[Setting]:
        return frontier(self.meeting)

    @property
    def cheapest(self) -> Setting | None:
        """The answer: the least expected cost that meets every constraint, the higher chance on ties."""
        meeting = self.meeting
        if not meeting:
            return None
        return min(meeting, key=lambda s: (s.expected_cost, -s.probability, s.loss_limit_chance))

    @property
    def closest(self) -> Setting | None:
        """When nothing meets the constraints: the setting nearest to meeting them all."""
        if self.grid is None or not self.grid.settings:
            return None
        constraints = self.settings.constraints
        return min(self.grid.settings, key=lambda s: (constraints.distance(s), s.expected_cost))

    @property
    def chosen(self) -> Setting | None:
        """The setting the heat map is drawn at: the answer, or what comes closest."""
        return self.cheapest or self.closest

    def heat_map(self) -> np.ndarray | None:
        """The chance of the goal per goal and loss limit at the chosen setting's base unit."""
        chosen = self.chosen
        return None if chosen is None else self.grid.chance_at(chosen.unit_cents)


def search_budget(settings: BudgetSettings) -> BudgetReport:
    profile, balance = settings.profile, settings.balance

    def amounts_of(goal, max_loss):
        if settings.base_units is None:
            return sweep_amounts(profile, balance, goal, max_loss)
        largest = largest_fitting(profile, balance, goal, max_loss)
        taken = set(stakes_the_table_takes(profile, 1, largest))
        return sorted({to_cents(unit) for unit in settings.base_units} & taken)

    try:
        grid = search(balance, settings.goals, settings.max_losses, amounts_of)
    except ExactSkipped as skipped:
        return BudgetReport(settings, None, str(skipped))
    return BudgetReport(settings, grid)


def heading(settings: BudgetSettings) -> str:
    profile, constraints = settings.profile, settings.constraints
    wanted = [
        f"at least {100 * constraints.least_chance:g}% to reach the goal",
        f"at most {100 * constraints.most_loss_limit:g}% to hit the loss limit",
    ]
    if constraints.most_cost is not None:
        wanted.append(f"an expected loss of at most {show_amount(constraints.most_cost)} a chase")
    if constraints.most_spins is not None:
        wanted.append(f"at most {constraints.most_spins:g} spins on average")
    return (
        f"Velmora budget at {profile.casino}, table {profile.table} ({profile.currency}): balance "
        f"{show_amount(settings.balance)}; wanted: " + ", ".join(wanted)
    )


def _units(settings: BudgetSettings) -> str:
    if settings.base_units is None:
        return "every whole-cent base unit the table takes that fits"
    return "base units " + ", ".join(map(show_amount, settings.base_units))


def _row(setting: Setting, seconds_a_spin: float) -> str:
    units = show_cents(setting.unit_cents)
    if setting.last_cents != setting.unit_cents:
        units += f" (to {show_cents(setting.last_cents)})"
    return (
        f"{show_amount(setting.goal):>8}  {show_amount(setting.max_loss):>8}  {units:<22}  "
        f"{100 * setting.probability:>6.2f}%  {100 * setting.loss_limit_chance:>9.2f}%  "
        f"{setting.expected_cost:>13,.2f}  {setting.expected_spins:>7.1f}  "
        f"{setting.expected_spins * seconds_a_spin / 60:>8.1f}"
    )


TABLE_HEADER = (
    f"{'goal':>8}  {'max loss':>8}  {'base unit':<22}  {'chance':>7}  {'loss limit':>10}  "
    f"{'expected cost':>13}  {'spins':>7}  {'minutes':>8}"
)


def _described(setting: Setting, currency: str) -> str:
    return (
        f"goal {show_amount(setting.goal)}, max loss {show_amount(setting.max_loss)}, base unit "
        f"{show_cents(setting.unit_cents)}: {100 * setting.probability:.2f}% to reach the goal, "
        f"{100 * setting.loss_limit_chance:.2f}% to hit the loss limit, expected cost "
        f"{setting.expected_cost:,.2f} {currency} a chase, {setting.expected_spins:.1f} spins on average"
    )


def budget_lines(report: BudgetReport) -> list[str]:
    settings = report.settings
    profile = settings.profile
    if report.grid is None:
        return [f"Search refused: {report.skipped}"]
    grid = report.grid
    lines = [
        f"Searched {len(grid.goals)} goals ({', '.join(map(show_amount, grid.goals))}) x {len(grid.max_losses)} "
        f"max losses ({', '.join(map(show_amount, grid.max_losses))}) x {_units(settings)}: "
        f"{grid.amounts:,} settings, {grid.solves:,} exact solves (amounts that share one chase in base units "
        f"are solved once), {grid.seconds:.1f} s; a search is refused past {MOST_SOLVES:,} solves, "
        f"{MOST_SETTINGS:,} settings or {SECONDS:g} s",
    ]
    cheapest = report.cheapest
    if cheapest is None:
        lines.append(f"Nothing meets the constraints: none of the {grid.amounts:,} settings does.")
        closest = report.closest
        if closest is not None:
            misses = settings.constraints.misses(closest)
            words = {
                "chance": "points short of the chance",
                "loss_limit": "points over the loss-limit chance",
                "cost": f"{profile.currency} over the expected cost",
                "spins": "spins over the expected spins",
            }
            missing = "; ".join(f"{value:,.2f} {words[name]}" for name, value in misses.items())
            lines.append(f"Closest: {_described(closest, profile.currency)} ({missing})")
        return lines
    meeting = report.meeting
    front = report.frontier
    lines.append(
        f"{len(meeting):,} settings meet the constraints (runs of base units that share a chance counted once); "
        f"the frontier, none of them beaten on chance, expected cost and loss-limit chance at once, "
        f"has {len(front):,}:"
    )
    lines.append(TABLE_HEADER)
    lines += [_row(setting, profile.seconds_a_spin) for setting in front[:FRONTIER_SHOWN]]
    if len(front) > FRONTIER_SHOWN:
        lines.append(f"... and {len(front) - FRONTIER_SHOWN:,} more in the JSON")
    lines.append(f"Cheapest that meets them: {_described(cheapest, profile.currency)}")
    return lines


def _setting_document(setting: Setting | None, constraints: Constraints) -> dict | None:
    if setting is None:
        return None
    return {
        "goal": setting.goal,
        "max_loss": setting.max_loss,
        "base_unit": from_cents(setting.unit_cents),
        "same_chance_to": from_cents(setting.last_cents),
        "chance": 100 * setting.probability,
        "loss_limit_chance": 100 * setting.loss_limit_chance,
        "misses_chance": 100 * setting.misses_chance,
        "expected_cost": setting.expected_cost,
        "expected_spins": setting.expected_spins,
        "misses": constraints.misses(setting),
    }


def budget_document(report: BudgetReport) -> dict:
    """The search as saved in `budget-NNNN.json` and printed by `budget --json`."""
    settings, grid = report.settings, report.grid
    constraints = settings.constraints
    document = {
        "budget": report.number,
        "table": settings.profile.table,
        "casino": settings.profile.casino,
        "currency": settings.profile.currency,
        "balance": settings.balance,
        "constraints": {
            "least_chance": 100 * constraints.least_chance,
            "most_loss_limit_chance": 100 * constraints.most_loss_limit,
            "most_cost": constraints.most_cost,
            "most_spins": constraints.most_spins,
        },
        "goals": list(settings.goals),
        "max_losses": list(settings.max_losses),
        "base_units": None if settings.base_units is None else list(settings.base_units),
        "skipped": report.skipped,
        "settings": grid.amounts if grid else 0,
        "solves": grid.solves if grid else 0,
        "meeting": len(report.meeting),
        "frontier": [_setting_document(s, constraints) for s in report.frontier],
        "cheapest": _setting_document(report.cheapest, constraints),
        "closest": None if report.cheapest is not None else _setting_document(report.closest, constraints),
        "heat_map": None,
        "files": {
            "budget": str(report.document_path) if report.document_path else None,
            "heat_map": str(report.heat_map_path) if report.heat_map_path else None,
        },
        "unsaved": list(report.unsaved),
    }
    chance = report.heat_map()
    if chance is not None:
        document["heat_map"] = {
            "base_unit": from_cents(report.chosen.unit_cents),
            "chance": [[None if np.isnan(value) else 100 * value for value in row] for row in chance.tolist()],
        }
    return document
