"""Every base unit a table takes for a plan's amounts, solved exactly, beside the table's own."""

import math
from dataclasses import dataclass

from ..exact.endings import ending_percentages
from ..exact.sweep import Sweep, sweep
from ..money import SHOWN_AS_ZERO, from_cents, show_amount, show_cents, show_chance
from ..table.chips import amounts_made
from ..table.profiles import TableProfile, above_straight_up
from .fitting import too_large_for


def largest_fitting(profile: TableProfile, balance, goal, max_loss) -> int:
    """The most cents a base unit may have and still be played: no larger than the goal, the
    balance or the max loss (the strategy's own size tests), nor above the straight-up maximum."""
    limit = min(goal, balance, max_loss, profile.straight_up_max)
    if not limit > 0:
        return 0
    cents = math.floor(limit * 100) + 1
    while cents > 0 and (
        too_large_for(from_cents(cents), balance, goal, max_loss) or above_straight_up(profile, from_cents(cents))
    ):
        cents -= 1
    return cents


def stakes_the_table_takes(profile: TableProfile, first: int, last: int) -> list[int]:
    """The amounts from `first` to `last` cents that the table's chips add up to exactly."""
    made = amounts_made(last, profile.chip_cents)
    return [cents for cents in range(max(1, first), last + 1) if made[cents]]


def sweep_amounts(profile: TableProfile, balance, goal, max_loss) -> list[int]:
    """Every whole-cent base unit from the table's smallest to the largest that fits."""
    smallest = min(round(unit * 100) for unit in profile.base_units)
    return stakes_the_table_takes(profile, smallest, largest_fitting(profile, balance, goal, max_loss))


@dataclass(frozen=True)
class TableSweep:
    smallest: int  # cents: the table's smallest base unit, where the sweep starts
    sweep: Sweep

    @property
    def empty(self) -> bool:
        return self.sweep.cents.size == 0

    def point(self, index: int) -> dict:
        """One amount's exact outcome, as the plan's JSON gives it."""
        sweep = self.sweep
        if math.isnan(sweep.probability[index]):
            return {"base_unit": from_cents(int(sweep.cents[index])), "exact_chance": None}
        endings = ending_percentages(
            sweep.probability[index], sweep.loss_limit_chance[index], sweep.misses_chance[index]
        )
        return {
            "base_unit": from_cents(int(sweep.cents[index])),
            "exact_chance": endings.goal,
            "loss_limit_chance": endings.loss_limit,
            "misses_chance": endings.misses,
            "expected_net": float(sweep.expected_net[index]),
            "expected_spins": float(sweep.expected_spins[index]),
        }

    def beats(self, probability: float | None) -> bool:
        """Whether the best amount reaches the goal more often than `probability` (None: nothing)."""
        best = self.sweep.best
        return best is not None and (probability is None or self.sweep.probability[best] > probability)

    def better_than(self, probability: float) -> int:
        """How many amounts reach the goal more often than `probability`."""
        return int((self.sweep.probability > probability).sum())


def sweep_table(profile: TableProfile, balance, goal, max_loss, *, budget=None) -> TableSweep:
    smallest = min(round(unit * 100) for unit in profile.base_units)
    amounts = sweep_amounts(profile, balance, goal, max_loss)
    return TableSweep(smallest, sweep(balance, goal, max_loss, amounts, budget=budget, pockets=profile.pockets))


def _outcome(table: TableSweep, index: int, currency: str) -> str:
    point = table.point(index)
    return (
        f"exact {show_chance(point['exact_chance'] / 100)}, loss limit {show_chance(point['loss_limit_chance'] / 100)}, "
        f"36 misses {show_chance(point['misses_chance'] / 100)}, expected net {point['expected_net']:+,.2f} {currency} a "
        f"chase, {point['expected_spins']:.1f} spins"
    )


def mention_lines(report) -> list[str]:
    """The one line the plan gives the sweep unasked: the best amount, when it beats the table's
    best candidate. `report`: a `runs.plan.PlanReport`."""
    table = report.sweep
    exact_best = report.exact_best
    if table is None or table.empty or not table.beats(exact_best and exact_best.forecast.probability):
        return []
    best = table.sweep.best
    return [
        f"Every base unit: {show_cents(int(table.sweep.cents[best]), grouped=True)} reaches the goal more often than any "
        f"of the table's candidates ({_outcome(table, best, report.profile.currency)}); "
        f"plan --sweep compares all {table.sweep.cents.size:,} amounts"
    ]


def sweep_lines(report) -> list[str]:
    """Every base unit the table takes, as `plan --sweep` shows it."""
    table, currency = report.sweep, report.profile.currency
    sweep = table.sweep
    if table.empty:
        return [
            f"Every base unit: none from the table's smallest, {show_cents(table.smallest, grouped=True)}, fits the goal, "
            "the balance, the max loss and the straight-up maximum"
        ]
    lines = [
        f"Every base unit the table takes from {show_cents(int(sweep.cents[0]), grouped=True)} to "
        f"{show_cents(int(sweep.cents[-1]), grouped=True)}: {sweep.cents.size:,} amounts, {sweep.solves:,} exact solves "
        "(the chance moves only where the goal or the loss limit holds one stake more or less)"
    ]
    for run in sweep.runs:
        if run.skipped:
            lines.append(
                f"Note: base units {show_cents(run.first, grouped=True)} to {show_cents(run.last, grouped=True)}: the exact chance was "
                f"skipped: {run.skipped}"
            )
    best = sweep.best
    if best is None:
        return lines
    sharing = sweep.sharing_best
    cheapest = sweep.cheapest_best
    if sweep.probability[best] < SHOWN_AS_ZERO:
        lines.append(
            "Best base unit: none worth speaking of; the highest chance is "
            f"{show_cents(int(sweep.cents[best]), grouped=True)}'s ({_outcome(table, best, currency)})"
        )
    else:
        lines.append(
            f"Best base unit: {show_cents(int(sweep.cents[best]), grouped=True)} ({_outcome(table, best, currency)})"
        )
    if sharing.size == 1:
        lines.append("Cheapest with the same chance: the same; no other amount has that chance")
    else:
        lines.append(
            f"Cheapest with the same chance: {show_cents(int(sweep.cents[cheapest]), grouped=True)}, expected net "
            f"{sweep.expected_net[cheapest]:+,.2f} {currency} a chase, of {sharing.size:,} amounts from "
            f"{show_cents(int(sweep.cents[sharing[0]]), grouped=True)} to {show_cents(int(sweep.cents[sharing[-1]]), grouped=True)} "
            "that share it"
        )
    lines.append("The table's candidates against every amount:")
    lines.append(f"{'base unit':>9}  {'exact':>7}  {'short of the best':>17}  {'amounts that do better':>22}")
    top = sweep.probability[best]
    for candidate in report.candidates:
        unit = show_amount(candidate.base_unit, grouped=True)
        if candidate.forecast is None:
            lines.append(f"{unit:>9}  {'-':>7}")
            continue
        chance = candidate.forecast.probability
        short = 100 * (top - chance)
        lines.append(
            f"{unit:>9}  {show_chance(chance):>7}  {max(0.0, short):>10.2f} points  {table.better_than(chance):>22,}"
        )
    return lines


def sweep_document(report) -> dict:
    """The sweep as the plan's JSON gives it; every run of amounts that share a chance when the
    player asked for the sweep."""
    table = report.sweep
    sweep = table.sweep
    document = {
        "smallest_base_unit": from_cents(table.smallest),
        "from": from_cents(int(sweep.cents[0])) if not table.empty else None,
        "to": from_cents(int(sweep.cents[-1])) if not table.empty else None,
        "amounts": int(sweep.cents.size),
        "solves": sweep.solves,
        "best": table.point(sweep.best) if sweep.best is not None else None,
        "cheapest_best": table.point(sweep.cheapest_best) if sweep.best is not None else None,
        "sharing_best": int(sweep.sharing_best.size),
        "beats_the_candidates": bool(mention_lines(report)),
        "skipped": [
            {"from": from_cents(run.first), "to": from_cents(run.last), "reason": run.skipped}
            for run in sweep.runs
            if run.skipped
        ],
    }
    if report.sweep_shown:
        document["runs"] = [
            {
                "from": from_cents(run.first),
                "to": from_cents(run.last),
                "exact_chance": None
                if run.skipped
                else ending_percentages(run.probability, run.loss_limit_chance, run.misses_chance).goal,
                "expected_net_per_base_unit": None if run.skipped else run.net_per_unit,
                "expected_spins": None if run.skipped else run.expected_spins,
            }
            for run in sweep.runs
        ]
    return document
