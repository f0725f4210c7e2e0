"""A series of chases in a row at the sandbox table, held against the exact forecast of one chase.

Each chase starts from the balance the last one left, or, with `reset`, every one from the same
balance. A chase can lose at most its max loss (the strategy stakes only while the balance after
the stake stays at or above the starting balance less the max loss), so a series without reset
stops when the balance left could not cover that.
"""

import math
import random
from dataclasses import dataclass, field

from ..exact import Z95, Forecast, forecast, variance
from ..money import show_amount


@dataclass(frozen=True)
class SeriesChase:
    seed: int
    start: object  # the balance it started from
    final: object
    verdict: str
    spins: int
    agrees: bool  # the strategy's final balance matches the table's ledger


@dataclass
class SeriesReport:
    base_unit: object
    balance: object
    goal: object
    max_loss: object
    reset: bool
    seed: int
    chases: int  # asked for
    played: list = field(default_factory=list)
    stopped: str | None = None  # why the series ended before all its chases were played
    forecasts: dict = field(default_factory=dict)  # starting balance -> Forecast

    def forecast_of(self, chase: SeriesChase) -> Forecast:
        return self.forecasts[chase.start]

    @property
    def goals(self) -> int:
        return sum(chase.verdict == "Won" for chase in self.played)

    @property
    def chance(self) -> float:
        """The exact chance of the goal, averaged over the chases played."""
        return sum(self.forecast_of(c).probability for c in self.played) / max(1, len(self.played))

    @property
    def goal_interval(self) -> tuple[int, int]:
        """The central 95% of the number of goals that the exact chance gives."""
        from scipy.stats import binom  # slow to import, and only a series asks

        low, high = binom.interval(0.95, len(self.played), self.chance)
        return int(low), int(high)

    @property
    def goal_standard_errors(self) -> float:
        """How many standard errors the share that reached the goal lies from the exact chance."""
        count, chance = len(self.played), self.chance
        spread = math.sqrt(count * chance * (1 - chance))
        return (self.goals - count * chance) / spread if spread else 0.0

    @property
    def net(self):
        return sum(chase.final - chase.start for chase in self.played)

    @property
    def expected_net(self) -> float:
        return sum(self.forecast_of(c).expected_net for c in self.played)

    @property
    def net_spread(self) -> float:
        """Standard deviation of the series' net result, from each chase's final-balance chances."""
        return math.sqrt(sum(variance(self.forecast_of(c)) for c in self.played))

    @property
    def agrees(self) -> bool:
        return all(chase.agrees for chase in self.played)

    def bankroll(self) -> list:
        """The balance before the first chase and after each one, carried over even with reset."""
        held = [self.balance]
        for chase in self.played:
            held.append(held[-1] + chase.final - chase.start)
        return held


def chase_seeds(seed: int, count: int) -> list[int]:
    """The seeds of the series' chases, each one replays with `play --seed`."""
    draw = random.Random(seed)
    return [draw.getrandbits(32) for _ in range(count)]


def play_series(
    play_one,
    *,
    chases: int,
    reset: bool,
    base_unit,
    balance,
    goal,
    max_loss,
    seed: int,
    on_chase=None,
    forecasts=None,
) -> SeriesReport:
    """Plays up to `chases` chases with `play_one(start, seed)`, which returns the chase's final
    balance, verdict, spins and whether the table's ledger agrees; `on_chase(report)` hears of
    every chase played. `forecasts` holds any forecasts by starting balance already worked out."""
    report = SeriesReport(base_unit, balance, goal, max_loss, reset, seed, chases)
    report.forecasts.update(forecasts or {})
    start = balance
    for chase_seed in chase_seeds(seed, chases):
        if not reset and start < max_loss:
            report.stopped = (
                f"the balance left, {show_amount(start)}, cannot cover the max "
                f"loss of {show_amount(max_loss)} that the next chase may lose"
            )
            break
        if start not in report.forecasts:
            report.forecasts[start] = forecast(base_unit, start, goal, max_loss)
        report.played.append(SeriesChase(chase_seed, start, *play_one(start, chase_seed)))
        if on_chase is not None:
            on_chase(report)
        if not reset:
            start = report.played[-1].final
    return report


def series_lines(report: SeriesReport) -> list[str]:
    """What the series shows against the forecast."""
    count = len(report.played)
    if not count:
        return [f"No chase was played: {report.stopped}"]
    low, high = report.goal_interval
    within = "within it" if low <= report.goals <= high else "OUTSIDE it"
    net_low = report.expected_net - Z95 * report.net_spread
    net_high = report.expected_net + Z95 * report.net_spread
    net_within = "within it" if net_low <= report.net <= net_high else "OUTSIDE it"
    starts = "each from the same balance" if report.reset else "each from the balance the last left"
    lines = [
        f"Series: {count} chases of base unit {show_amount(report.base_unit)}, {starts}; series seed {report.seed}",
        f"Reached the goal: {report.goals} of {count} ({100 * report.goals / count:.2f}%); exact "
        f"chance {100 * report.chance:.2f}%, 95% binomial interval {low} to {high} chases "
        f"({100 * low / count:.2f}% to {100 * high / count:.2f}%): {within} "
        f"({report.goal_standard_errors:+.2f} standard errors)",
        f"Net result: {report.net:+,.2f} over the series, expected {report.expected_net:+,.2f} "
        f"({report.expected_net / count:+,.4f} a chase), 95% range {net_low:+,.2f} to "
        f"{net_high:+,.2f}: {net_within}",
        f"Bankroll: {show_amount(report.balance)} at the start, {report.bankroll()[-1]:,.2f} at the end"
        + (f" (the nets carried over; each chase started from {show_amount(report.balance)})" if report.reset else ""),
    ]
    if report.stopped:
        lines.append(f"Stopped after {count} of {report.chases} chases: {report.stopped}")
    return lines


CHASE_COLUMNS = ("chase", "seed", "start", "verdict", "spins", "final_balance", "ledger_agrees")


def chase_rows(report: SeriesReport) -> list[list]:
    return [
        [
            index,
            chase.seed,
            show_amount(chase.start),
            chase.verdict,
            chase.spins,
            show_amount(chase.final),
            chase.agrees,
        ]
        for index, chase in enumerate(report.played, start=1)
    ]


def series_document(report: SeriesReport, settings: dict) -> dict:
    """The series as saved in `series-NNNN.json` and printed by `play --chases N --json`."""
    count = len(report.played)
    low, high = report.goal_interval if count else (0, 0)
    return {
        **settings,
        "chases": report.chases,
        "reset": report.reset,
        "series_seed": report.seed,
        "played": count,
        "stopped": report.stopped,
        "goals": report.goals,
        "exact_chance": 100 * report.chance if count else None,
        "goal_interval": [low, high],
        "standard_errors": report.goal_standard_errors if count else None,
        "net": report.net,
        "expected_net": report.expected_net if count else None,
        "net_spread": report.net_spread if count else None,
        "ledger_agrees": report.agrees,
        "chase_list": [dict(zip(CHASE_COLUMNS, row)) for row in chase_rows(report)],
    }
