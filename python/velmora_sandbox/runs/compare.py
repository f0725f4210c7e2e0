"""Every betting system beside Velmora, solved exactly for one balance, goal and loss limit at one
table, ranked by the chance to reach the goal, with the best any play could do as the bound.

The classic systems, the player's own and bold and best play are solved by one engine
(`exact.system_solve`); Velmora's chase is the exact forecast `plan` shows (the live chase's at a
half-back table, the chase with 00 a miss at every rung at a double-zero one). At a double-zero
table each system is solved on the single-zero wheel too, to show what the second zero costs it.
"""

import dataclasses
import math
from dataclasses import dataclass, field

import numpy as np

from ..exact import ExactSkipped, Forecast, forecast
from ..exact.best_play import Play, PlayBudget
from ..exact.chase import Chase
from ..exact.live import live_forecast
from ..exact.system_solve import ENDINGS, GOAL, LOSS_LIMIT, OTHER, Seat, SystemBudget, SystemOutcome, solve_system
from ..exact.systems import KINDS, Flat, Policy, classic_systems
from ..money import show_amount, to_cents
from ..rules import COMPARED_SYSTEMS, SINGLE_ZERO_POCKETS
from ..table.profiles import TableProfile
from .plan_best import BestPlays, best_plays, stake_unit_for, table_max, unit_note
from .settings import CompareSettings, ReadsSettings

# The systems a comparison can hold, by the key the command line names them with; the classic
# ones are solved as state machines, in the order `classic_systems` builds them.
SYSTEMS = COMPARED_SYSTEMS
CLASSIC = SYSTEMS[:7]
# A row's figures agree with the solve they were checked against to within this.
AGREES = 1e-9


@dataclass(frozen=True)
class Row:
    key: str  # a key of SYSTEMS, "best" or "own"
    name: str
    goal: float  # chances, 0 to 1
    loss_limit: float
    other: float
    expected_net: float
    expected_spins: float
    expected_staked: float
    final_cents: np.ndarray = field(repr=False)  # ascending
    final_chances: np.ndarray = field(repr=False)
    final_endings: np.ndarray = field(repr=False)  # GOAL, LOSS_LIMIT or OTHER of system_solve, each
    other_means: str = "stops of its own accord"
    single_zero_goal: float | None = None  # at a double-zero table: the chance on a single-zero wheel
    skipped: str | None = None

    @property
    def solved(self) -> bool:
        return self.skipped is None


def skipped_row(key: str, name: str, reason: str) -> Row:
    nothing = np.zeros(0)
    nan = float("nan")
    none = nothing.astype(np.int64)
    return Row(key, name, nan, nan, nan, nan, nan, nan, none, nothing, none, skipped=reason)


def outcome_row(key: str, outcome: SystemOutcome, name: str | None = None) -> Row:
    return Row(
        key,
        name or outcome.name,
        outcome.goal,
        outcome.loss_limit,
        outcome.other,
        outcome.expected_net,
        outcome.expected_spins,
        outcome.expected_staked,
        outcome.final_cents,
        outcome.final_chances,
        outcome.final_endings,
    )


def forecast_row(name: str, result: Forecast, chase: Chase) -> Row:
    """Velmora's chase: a final balance below the goal ends at the loss limit where one more stake
    would break it, and after 36 misses in a row elsewhere."""
    cents = result.final_cents
    balances = cents / 100
    endings = np.where(
        balances >= chase.target, GOAL, np.where(balances - chase.bet < chase.floor, LOSS_LIMIT, OTHER)
    ).astype(np.int8)
    return Row(
        "velmora",
        name,
        result.probability,
        result.loss_limit_chance,
        result.misses_chance,
        result.expected_net,
        result.expected_spins,
        result.expected_staked,
        cents,
        result.final_chances,
        endings,
        other_means="36 misses in a row",
    )


@dataclass
class CompareReport(ReadsSettings):
    settings: CompareSettings
    rows: list  # ranked: the highest chance of the goal first, skipped rows last
    best: Row | None  # the best play, the bound
    plays: BestPlays
    number: int | None = None
    document_path: object = None
    chart_path: object = None
    unsaved: list = field(default_factory=list)

    @property
    def pockets(self) -> int:
        return self.profile.pockets

    @property
    def above_bound(self) -> list[Row]:
        """Rows that reach the goal more often than the best play: none, when the solves are right
        and every stake is a whole multiple of the best play's stake unit."""
        if self.best is None:
            return []
        return [row for row in self.rows if row.solved and row.goal > self.best.goal + AGREES]


def default_unit(profile: TableProfile, goal, max_loss):
    """The table's largest base unit that is at most a tenth of the goal and of the loss limit (a
    progression then has room to climb), or its smallest."""
    room = min(to_cents(goal), to_cents(max_loss)) / 10
    fitting = [unit for unit in profile.base_units if to_cents(unit) <= room]
    return max(fitting) if fitting else min(profile.base_units)


def seat(settings: CompareSettings, pockets: int | None = None) -> Seat:
    profile = settings.profile
    return Seat.of(
        to_cents(settings.balance),
        to_cents(settings.goal),
        to_cents(settings.max_loss),
        pockets=profile.pockets if pockets is None else pockets,
        half_back=profile.half_back_on_zero,
    )


def chosen_systems(settings: CompareSettings) -> dict:
    """The classic systems asked for, by key, as the engine plays them."""
    unit = to_cents(settings.unit)
    limits = {kind: to_cents(most) for kind, most in table_max(settings.profile).items()}
    built = classic_systems(
        unit,
        table_max=limits,
        martingale_cap=settings.martingale_bets,
        paroli_wins=settings.paroli_wins,
        line=settings.line,
    )
    systems = dict(zip(CLASSIC, built))
    systems["flat"] = Flat(unit, KINDS[settings.flat_kind])
    return {key: systems[key] for key in settings.systems if key in systems}


def _solved(key: str, system, where: Seat) -> Row:
    try:
        return outcome_row(key, solve_system(system, where))
    except ExactSkipped as skipped:
        return skipped_row(key, system.name, str(skipped))


def velmora_row(settings: CompareSettings, pockets: int) -> Row:
    """The chase with the comparison's unit as base unit: `plan`'s exact chance."""
    profile = settings.profile
    name = f"Velmora, base unit {show_amount(settings.unit)}"
    amounts = (settings.unit, settings.balance, settings.goal, settings.max_loss)
    try:
        if profile.half_back_on_zero:
            result = live_forecast(*amounts, half_back_table=True)
        else:
            result = forecast(*amounts, pockets=pockets)
    except ExactSkipped as skipped:
        return skipped_row("velmora", name, str(skipped))
    return forecast_row(name, result, Chase(*amounts))


def policy_system(name: str, play: Play, start_cents: int) -> Policy:
    """A play of `best_play` as the engine plays it: its bet at each point above the loss limit."""
    points = play.points
    return Policy(
        name,
        start_cents - points.start * points.point,
        points.point,
        points.unit,
        tuple(play.policy.kinds.tolist()),
        tuple(play.policy.stakes.tolist()),
    )


def play_row(key: str, name: str, play: Play | None, where: Seat, reason: str | None) -> Row | None:
    """Bold or best play, its final balances from the engine, which must find its chance too."""
    if play is None:
        return skipped_row(key, name, reason) if reason else None
    row = outcome_row(key, solve_system(policy_system(name, play, where.start), where), name)
    if abs(row.goal - play.probability) > AGREES:
        raise ArithmeticError(f"{name}: the engine's chance {row.goal!r} differs from the play's {play.probability!r}")
    return row


def wheels(settings: CompareSettings) -> tuple[int, ...]:
    """The wheels a comparison solves on: the table's, and a single-zero one beside a double-zero."""
    pockets = settings.profile.pockets
    return (pockets,) if pockets == SINGLE_ZERO_POCKETS else (pockets, SINGLE_ZERO_POCKETS)


def own_rows(settings: CompareSettings, own, budget: SystemBudget | None = None) -> dict:
    """The player's system solved on each wheel of the comparison, by pockets. Raises what refuses
    it: SystemRefused for a stake or state the table or the solve cannot take, ExactSkipped for
    states that do not stay finite."""
    return {
        pockets: outcome_row("own", solve_system(own, seat(settings, pockets), budget)) for pockets in wheels(settings)
    }


def bound_unit(settings: CompareSettings):
    """The best play's stake unit: the player's; else None, for the plan's own choice, when every
    system's stake is a whole multiple of it (so that the best play bounds them all); else the
    systems' unit."""
    if settings.stake_unit is not None:
        return settings.stake_unit
    profile = settings.profile
    finest = stake_unit_for(profile, settings.balance, settings.goal, settings.max_loss, PlayBudget())
    return None if to_cents(settings.unit) % to_cents(finest) == 0 else settings.unit


def solve_rows(settings: CompareSettings, own: dict, pockets: int) -> tuple[list, Row | None, BestPlays]:
    """Every row asked for on a wheel of `pockets`, and the best play; `own`: the player's system's
    rows by pockets (`own_rows`), or nothing."""
    table = dataclasses.replace(settings.profile, pockets=pockets)
    where = seat(settings, pockets)
    rows = [_solved(key, system, where) for key, system in chosen_systems(settings).items()]
    if own:
        rows.append(own[pockets])
    if "velmora" in settings.systems:
        rows.append(velmora_row(settings, pockets))
    plays = best_plays(table, settings.balance, settings.goal, settings.max_loss, stake_unit=bound_unit(settings))
    if "bold" in settings.systems:
        bold = play_row("bold", "bold play on even money", plays.bold, where, plays.skipped)
        if bold is not None:
            rows.append(bold)
    best = play_row("best", "best play", plays.best, where, plays.skipped)
    return rows, best, plays


def ranked(rows: list) -> list:
    return sorted(rows, key=lambda row: (not row.solved, -row.goal if row.solved else 0.0))


def compare_systems(settings: CompareSettings, own: dict | None = None) -> CompareReport:
    """The comparison; `own`: the player's system's rows (`own_rows`), solved before."""
    own = own or {}
    rows, best, plays = solve_rows(settings, own, settings.profile.pockets)
    if settings.profile.double_zero:
        single, single_best, _ = solve_rows(settings, own, SINGLE_ZERO_POCKETS)
        rows = [_with_single_zero(row, other) for row, other in zip(rows, single)]
        if best is not None and single_best is not None:
            best = _with_single_zero(best, single_best)
    return CompareReport(settings, ranked(rows), best, plays)


def _with_single_zero(row: Row, single: Row) -> Row:
    return dataclasses.replace(row, single_zero_goal=single.goal if single.solved else None)


def heading(settings: CompareSettings) -> str:
    profile = settings.profile
    wheel = "double-zero" if profile.double_zero else "single-zero"
    if profile.half_back_on_zero:
        wheel += ", half an even-money stake back on zero"
    return (
        f"Systems compared at {profile.casino}, table {profile.table} ({profile.currency}, {wheel}): "
        f"balance {show_amount(settings.balance)}, goal {show_amount(settings.goal)}, max loss "
        f"{show_amount(settings.max_loss)}, stakes in units of {show_amount(settings.unit)}"
    )


def _percent(chance: float) -> str:
    return f"{100 * chance:>6.2f}%"


def table_lines(report: CompareReport) -> list[str]:
    currency = report.profile.currency
    double_zero = report.profile.double_zero
    header = (
        f"{'rank':>5}  {'system':<42}  {'goal':>7}  {'loss limit':>10}  {'other':>7}  "
        f"{'expected cost ' + currency:>18}  {'expected staked':>15}  {'expected spins':>14}"
    )
    if double_zero:
        header += f"  {'single zero':>11}  {'00 costs':>8}"
    lines = [header]
    entries = ([("bound", report.best)] if report.best is not None else []) + [
        (str(rank), row) for rank, row in enumerate(report.rows, 1)
    ]
    for rank, row in entries:
        name = f"{row.name} (the bound)" if row.key == "best" else row.name
        if not row.solved:
            lines.append(f"{rank:>5}  {name:<42}  skipped: {row.skipped}")
            continue
        line = (
            f"{rank:>5}  {name:<42}  {_percent(row.goal)}  {100 * row.loss_limit:>9.2f}%  {_percent(row.other)}  "
            f"{-row.expected_net:>18,.2f}  {row.expected_staked:>15,.2f}  {row.expected_spins:>14.1f}"
        )
        if double_zero and row.single_zero_goal is not None:
            line += f"  {_percent(row.single_zero_goal):>11}  {100 * (row.goal - row.single_zero_goal):>+7.2f}"
        lines.append(line)
    return lines


def note_lines(report: CompareReport) -> list[str]:
    lines = [
        "Expected cost: what a session loses on average (minus its expected net). Other: an ending "
        "that is neither the goal nor the loss limit (for Velmora, 36 misses in a row)."
    ]
    if report.best is not None:
        lines.append(
            f"The bound: the best any play could do at {report.profile.table}, each spin one bet of any kind "
            f"in whole multiples of {unit_note(report)}"
        )
        above = report.above_bound
        if above:
            names = ", ".join(row.name for row in above)
            lines.append(
                f"Bound check: {names} reach the goal more often than the best play: their stakes are not "
                "whole multiples of its stake unit (give --stake-unit to match them)"
            )
        else:
            lines.append("Bound check: no system reaches the goal more often than the best play")
    if report.profile.double_zero:
        lines.append(
            "Single zero: the same system's chance on a single-zero wheel; 00 costs: the points of the "
            "goal's chance the second zero takes away"
        )
    return lines


def _percentage(chance: float | None) -> float | None:
    """A chance as a percentage within 0 to 100: sums of floats land a hair outside at the ends."""
    return None if chance is None or math.isnan(chance) else min(100.0, max(0.0, 100 * chance))


def _row_document(row: Row, rank: int | None) -> dict:
    solved = row.solved
    return {
        "rank": rank,
        "key": row.key,
        "name": row.name,
        "goal_chance": _percentage(row.goal),
        "loss_limit_chance": _percentage(row.loss_limit),
        "other_chance": _percentage(row.other),
        "other_means": row.other_means,
        "expected_net": row.expected_net if solved else None,
        "expected_spins": row.expected_spins if solved else None,
        "expected_staked": row.expected_staked if solved else None,
        "single_zero_goal_chance": _percentage(row.single_zero_goal),
        "final_balances": [
            {"balance": balance / 100, "chance": min(1.0, max(0.0, chance)), "ending": ENDINGS[ending]}
            for balance, chance, ending in zip(
                row.final_cents.tolist(), row.final_chances.tolist(), row.final_endings.tolist()
            )
        ],
        "skipped": row.skipped,
    }


def document(report: CompareReport) -> dict:
    """The comparison as saved in `compare-NNNN.json` and printed by `compare --json`."""
    settings, profile = report.settings, report.profile
    return {
        "comparison": report.number,
        "table": profile.table,
        "casino": profile.casino,
        "currency": profile.currency,
        "pockets": profile.pockets,
        "half_back_on_zero": profile.half_back_on_zero,
        "balance": settings.balance,
        "goal": settings.goal,
        "max_loss": settings.max_loss,
        "unit": settings.unit,
        "best_play_stake_unit": report.plays.stake_unit,
        "systems": [_row_document(row, rank) for rank, row in enumerate(report.rows, 1)],
        "best_play": None if report.best is None else _row_document(report.best, None),
        "bound_holds": not report.above_bound,
        "files": {
            "comparison": str(report.document_path) if report.document_path else None,
            "chart": str(report.chart_path) if report.chart_path else None,
        },
        "unsaved": list(report.unsaved),
    }
