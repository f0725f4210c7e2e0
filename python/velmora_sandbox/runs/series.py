"""A series of chases in a row at the sandbox table, held against the exact forecast of the series.

Each chase starts from the balance the last one left, or, with `reset`, every one from the same
balance. A chase can lose at most its max loss (the strategy stakes only while the balance after
the stake stays at or above the starting balance less the max loss), so a series without reset
stops when the balance left could not cover that.

The series' count of goals and its final bankroll are held against the exact central intervals
of the whole series (`exact.series`); at a half-back table every forecast is the live chase's.
"""

import random
from dataclasses import dataclass, field

from ..exact import Forecast
from ..exact.live import live_forecast
from ..money import show_amount
from .settings import ChaseSettings, ReadsSettings


@dataclass(frozen=True)
class SeriesChase:
    seed: int
    start: object  # the balance it started from
    final: object
    verdict: str
    spins: int
    agrees: bool  # the strategy's final balance matches the table's ledger


@dataclass
class SeriesReport(ReadsSettings):
    settings: ChaseSettings  # every chase's, its start and seed aside; the seed is the series'
    reset: bool
    chases: int  # asked for
    played: list = field(default_factory=list)
    stopped: str | None = None  # why the series ended before all its chases were played
    interrupted: bool = False  # by Ctrl-C; `played` holds the chases that had finished
    forecasts: dict = field(default_factory=dict)  # starting balance -> Forecast
    exact: object = None  # the exact forecast of the whole series (exact.series.SeriesForecast)

    @property
    def base_unit(self):
        return self.settings.base_unit

    @property
    def half_back(self) -> bool:
        """At a table that hands half a stake back on a zero at the first step."""
        return self.settings.profile.half_back_on_zero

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
    def goal_interval(self) -> tuple[int, int] | None:
        """The central 95% of the number of goals in the whole series, exactly."""
        return self.exact.goal_interval() if self.exact is not None else None

    @property
    def bankroll_interval(self) -> tuple[float, float] | None:
        """The central 95% of the bankroll after the series, exactly."""
        return self.exact.bankroll_interval() if self.exact is not None else None

    @property
    def net(self):
        return sum(chase.final - chase.start for chase in self.played)

    @property
    def expected_net(self) -> float:
        return sum(self.forecast_of(c).expected_net for c in self.played)

    @property
    def agrees(self) -> bool:
        return all(chase.agrees for chase in self.played)

    def bankroll(self) -> list:
        """The balance before the first chase and after each one, carried over even with reset."""
        held = [self.balance]
        for chase in self.played:
            held.append(held[-1] + chase.final - chase.start)
        return held


def series_forecasts(settings: ChaseSettings, *, chases: int, reset: bool):
    """The exact forecast of the first chase and of the whole series, with the bands the chart
    draws; raises ExactSkipped past the solver's budget."""
    from ..exact.series import band_points, series_forecast

    half_back = settings.profile.half_back_on_zero
    amounts = (settings.base_unit, settings.balance, settings.goal, settings.max_loss)
    first = live_forecast(*amounts, half_back_table=half_back)
    whole = series_forecast(
        *amounts, chases=chases, reset=reset, half_back_table=half_back, bands_at=band_points(chases)
    )
    return first, whole


def planned_series(plan, *, chases: int, reset: bool) -> tuple[list[str], dict | None]:
    """`plan --series N`: the exact forecast of N chases with the base unit `plan` (a
    `runs.plan.PlanReport`) plays, none played; its lines and its JSON."""
    from ..exact import ExactSkipped
    from ..exact.series import series_forecast

    unit = plan.played_unit
    if unit is None:
        return ["Series forecast: none, the plan names no base unit to play"], None
    profile = plan.profile
    if profile.double_zero:
        reason = "the series forecast is worked out for a single-zero wheel only"
        return [f"Series forecast: skipped, {reason}"], {"skipped": reason}
    try:
        exact = series_forecast(
            unit,
            plan.balance,
            plan.goal,
            plan.max_loss,
            chases=chases,
            reset=reset,
            half_back_table=profile.half_back_on_zero,
        )
    except ExactSkipped as skipped:
        return [f"Series forecast: skipped, {skipped}"], {"skipped": str(skipped)}
    lines = forecast_lines(exact, unit, plan.balance, profile.currency, profile.half_back_on_zero)
    return lines, {"base_unit": unit, **exact_document(exact)}


def chase_seeds(seed: int, count: int) -> list[int]:
    """The seeds of the series' chases, each one replays with `play --seed`."""
    draw = random.Random(seed)
    return [draw.getrandbits(32) for _ in range(count)]


def play_series(
    play_one,
    settings: ChaseSettings,
    *,
    chases: int,
    reset: bool,
    on_chase=None,
    forecasts=None,
    exact=None,
) -> SeriesReport:
    """Plays up to `chases` chases of `settings` with `play_one(start, seed)`, which returns the
    chase's final balance, verdict, spins and whether the table's ledger agrees; `on_chase(report)`
    hears of every chase played. `forecasts` holds any forecasts by starting balance already worked
    out; `exact` is the exact forecast of the whole series.

    A Ctrl-C ends the series with the chases finished so far (the one it cut short is dropped),
    marked `interrupted`."""
    report = SeriesReport(settings, reset, chases, exact=exact)
    report.forecasts.update(forecasts or {})
    base_unit, goal, max_loss, half_back = settings.base_unit, settings.goal, settings.max_loss, report.half_back
    start = settings.balance
    try:
        for chase_seed in chase_seeds(settings.seed, chases):
            if not reset and start < max_loss:
                report.stopped = (
                    f"the balance left, {show_amount(start, grouped=True)}, cannot cover the max "
                    f"loss of {show_amount(max_loss, grouped=True)} that the next chase may lose"
                )
                break
            if start not in report.forecasts:
                report.forecasts[start] = live_forecast(base_unit, start, goal, max_loss, half_back_table=half_back)
            report.played.append(SeriesChase(chase_seed, start, *play_one(start, chase_seed)))
            if on_chase is not None:
                on_chase(report)
            if not reset:
                start = report.played[-1].final
    except KeyboardInterrupt:
        report.interrupted = True
        report.stopped = "interrupted (Ctrl-C)"
    return report


def series_lines(report: SeriesReport) -> list[str]:
    """What the series shows against its exact forecast."""
    count = len(report.played)
    if not count:
        return [f"No chase was played: {report.stopped}"]
    exact = report.exact
    starts = "each from the same balance" if report.reset else "each from the balance the last left"
    which = "the live chase's at this half-back table" if report.half_back else "the simulated chase's"
    lines = [
        f"Series: {count:,} chases of base unit {show_amount(report.base_unit, grouped=True)}, {starts}; series seed {report.seed}",
        f"Reached the goal: {report.goals:,} of {count:,} ({100 * report.goals / count:.2f}%); exact chance of "
        f"one chase {100 * report.chance:.2f}% ({which})",
    ]
    if report.interrupted:
        # The exact forecast is of all the chases asked for: a series cut short is not held to it.
        return [
            *lines,
            f"Net result: {report.net:+,.2f} over the series; bankroll {show_amount(report.balance, grouped=True)} at the "
            f"start, {report.bankroll()[-1]:,.2f} at the end",
            f"Stopped after {count:,} of {report.chases:,} chases: {report.stopped}; the exact forecast is of "
            f"all {report.chases:,}, so the {count:,} played are not held to it",
        ]
    interval = report.goal_interval
    if interval is not None:
        low, high = interval
        within = "within it" if low <= report.goals <= high else "OUTSIDE it"
        lines.append(
            f"Count of goals: {report.goals:,}; exact 95% interval of the series {low:,} to {high:,}: {within}"
        )
    elif exact is not None:
        lines.append(f"Count of goals: not held, {exact.goals_skipped}")
    final = report.bankroll()[-1]
    lines.append(
        f"Net result: {report.net:+,.2f} over the series, exact expectation {exact.expected_net:+,.2f} "
        f"({exact.expected_net / max(exact.expected_played, 1):+,.4f} a chase played)"
    )
    low, high = report.bankroll_interval
    within = "within it" if low <= final <= high else "OUTSIDE it"
    lines.append(
        f"Bankroll: {show_amount(report.balance, grouped=True)} at the start, {final:,.2f} at the end; exact 95% interval "
        f"{low:,.2f} to {high:,.2f}: {within}; ends above its start with chance {100 * exact.above_start:.2f}%"
        + (
            f" (the nets carried over; each chase started from {show_amount(report.balance, grouped=True)})"
            if report.reset
            else ""
        )
    )
    if not report.reset:
        lines.append(
            f"Exact forecast of the series: cut short with chance {100 * exact.cut_short:.2f}%, "
            f"{exact.expected_played:,.1f} chases played on average"
        )
    if report.stopped:
        lines.append(f"Stopped after {count:,} of {report.chases:,} chases: {report.stopped}")
    return lines


def ledger_lines(report: SeriesReport) -> list[str]:
    """The chases whose table ledger disagrees with the strategy's final balance, if any."""
    if report.agrees:
        return []
    return [
        "Ledger check: the table's ledger DISAGREES with the strategy's final balance in chases "
        + ", ".join(str(index) for index, chase in enumerate(report.played, start=1) if not chase.agrees)
    ]


def heading(settings: ChaseSettings, chases: int, reset: bool) -> str:
    profile = settings.profile
    starts = "each from the same balance" if reset else "each from the balance the last left"
    return (
        f"Velmora series at {profile.casino}, table {profile.table} ({profile.currency}): "
        f"{chases:,} chases, lucky number {settings.number}, base unit "
        f"{show_amount(settings.base_unit, grouped=True)}, balance {show_amount(settings.balance, grouped=True)}, goal "
        f"{show_amount(settings.goal, grouped=True)}, max loss {show_amount(settings.max_loss, grouped=True)}, {starts}, seed {settings.seed}"
    )


CHASE_COLUMNS = ("chase", "seed", "start", "verdict", "spins", "final_balance", "ledger_agrees")


def chase_rows(report: SeriesReport, amount=show_amount) -> list[list]:
    """A row per chase, its amounts as `amount` gives them: text for the CSV, numbers for JSON."""
    return [
        [
            index,
            chase.seed,
            amount(chase.start),
            chase.verdict,
            chase.spins,
            amount(chase.final),
            chase.agrees,
        ]
        for index, chase in enumerate(report.played, start=1)
    ]


def forecast_lines(exact, base_unit, balance, currency: str, half_back: bool) -> list[str]:
    """A series forecast before any chase is played (`plan --series N`)."""
    starts = "each from the same balance" if exact.reset else "each from the balance the last left"
    which = " (the live chase's at this half-back table)" if half_back else ""
    low, high = exact.bankroll_interval()
    lines = [
        f"Series forecast: {exact.chases:,} chases of base unit {show_amount(base_unit, grouped=True)} from "
        f"{show_amount(balance, grouped=True)}, {starts}{which}:"
    ]
    if exact.goal_chances is not None:
        goals_low, goals_high = exact.goal_interval()
        lines.append(
            f"  chases that reach the goal: {exact.expected_goals:,.1f} expected, 95% interval "
            f"{goals_low:,} to {goals_high:,}"
        )
    else:
        lines.append(f"  chases that reach the goal: not worked out, {exact.goals_skipped}")
    if not exact.reset:
        lines.append(
            f"  cut short (the bankroll cannot cover the max loss) with chance {100 * exact.cut_short:.2f}%; "
            f"{exact.expected_played:,.1f} chases played on average"
        )
    lines += [
        f"  ends above its start with chance {100 * exact.above_start:.2f}%; expected net "
        f"{exact.expected_net:+,.2f} {currency}",
        f"  final bankroll: 95% interval {low:,.2f} to {high:,.2f} {currency}"
        + (f" (probability left out: at most {exact.truncated:.1e})" if exact.truncated else ""),
    ]
    return lines


def series_document(report: SeriesReport) -> dict:
    """The series as saved in `series-NNNN.json` and printed by `play --chases N --json`."""
    count = len(report.played)
    exact = report.exact
    return {
        **report.settings.as_dict(),
        "chases": report.chases,
        "reset": report.reset,
        "series_seed": report.seed,
        "played": count,
        "stopped": report.stopped,
        "interrupted": report.interrupted,
        "goals": report.goals,
        "exact_chance": 100 * report.chance if count else None,
        "half_back_table": report.half_back,
        "goal_interval": list(report.goal_interval) if report.goal_interval else None,
        "net": report.net,
        "final_bankroll": report.bankroll()[-1],
        "bankroll_interval": list(report.bankroll_interval) if exact is not None else None,
        "exact_series": exact_document(exact) if exact is not None else None,
        "ledger_agrees": report.agrees,
        "chase_list": [dict(zip(CHASE_COLUMNS, row)) for row in chase_rows(report, amount=lambda value: value)],
    }


def exact_document(exact) -> dict:
    """The exact forecast of a series, as JSON."""
    return {
        "chases": exact.chases,
        "reset": exact.reset,
        "expected_net": exact.expected_net,
        "expected_played": exact.expected_played,
        "cut_short_chance": 100 * exact.cut_short,
        "above_start_chance": 100 * exact.above_start,
        "bankroll_interval": list(exact.bankroll_interval()),
        "goal_interval": list(exact.goal_interval()) if exact.goal_chances is not None else None,
        "expected_goals": exact.expected_goals,
        "goals_skipped": exact.goals_skipped,
        "truncated": exact.truncated,
    }
