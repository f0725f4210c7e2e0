"""The best any play could do at a plan's table, and bold play, beside the strategy's chase."""

from dataclasses import dataclass

from ..exact.best_play import (
    IMPROVEMENT,
    Play,
    PlayBudget,
    Points,
    best_play,
    bold_play,
    ceiling,
    count_bets,
    stake_limits,
)
from ..exact.chase import ExactSkipped
from ..exact.endings import forecast_endings
from ..money import from_cents, show_amount, show_cents, show_chance
from ..table.profiles import TableProfile, stake_refusal
from .playbook import PLAYBOOK_COLUMNS, playbook, playbook_lines, playbook_rows

# The line that says what the best play's figures mean.
MEANING = "no play wins on average; this is the most often any play reaches the goal, at this expected cost"


def table_max(profile: TableProfile) -> dict:
    """The most each bet kind takes at the table. The sandbox's tables state a straight-up
    maximum only (the one limit the strategy asks the host for); any other bet is limited by
    what the player has left."""
    return {"straight up": profile.straight_up_max}


@dataclass(frozen=True)
class BestPlays:
    stake_unit: object  # the amount whose whole multiples the plays stake
    finest: bool  # whether that is the table's smallest base unit
    asked: bool  # whether the player chose it (else the plan did)
    best: Play | None
    bold: Play | None
    skipped: str | None = None  # why no best play was solved


def stake_unit_for(profile: TableProfile, balance, goal, max_loss, budget: PlayBudget):
    """The table's smallest base unit, or the smallest whose best-play solve keeps to `budget`."""
    units = sorted(profile.base_units)
    for unit in units:
        points = Points.of(balance, goal, max_loss, unit, profile.half_back_on_zero, profile.pockets)
        if points.target <= budget.balances:
            if count_bets(points, stake_limits(points, table_max(profile))) <= budget.bets:
                return unit
    return units[-1]


def best_plays(profile: TableProfile, balance, goal, max_loss, *, stake_unit=None, budget=None) -> BestPlays:
    budget = budget or PlayBudget()
    asked = stake_unit is not None
    unit = stake_unit if asked else stake_unit_for(profile, balance, goal, max_loss, budget)
    options = dict(
        stake_unit=unit, table_max=table_max(profile), half_back=profile.half_back_on_zero, pockets=profile.pockets
    )
    finest = unit == min(profile.base_units)
    refusal = stake_refusal(profile, unit)
    if refusal is not None and not refusal.above_maximum:
        reason = f"the table cannot take a stake unit of {show_amount(unit, grouped=True)}: {refusal.chips}"
        return BestPlays(unit, finest, asked, None, None, reason)
    try:
        bold = bold_play(balance, goal, max_loss, budget=budget, **options)
    except ExactSkipped as skipped:
        return BestPlays(unit, finest, asked, None, None, str(skipped))
    try:
        best = best_play(balance, goal, max_loss, budget=budget, **options)
    except ExactSkipped as skipped:
        return BestPlays(unit, finest, asked, None, bold, str(skipped))
    return BestPlays(unit, finest, asked, best, bold)


def plan_ceiling(report, expected_net: float, *, chase: bool = False) -> float:
    """The ceiling for the plan's goal and loss limit. A play at the table cannot lose more than
    the balance, whatever the loss limit says; the simulated chase keeps to the loss limit alone."""
    loss = round(report.max_loss, 2)
    if not chase:
        loss = min(loss, round(report.balance, 2))
    return ceiling(round(report.goal, 2), loss, expected_net)


def velmora_rows(report) -> list[tuple[str, object]]:
    """The strategy's best chases in the plan, as (label, forecast or sweep point): the table's
    candidate with the best exact chance, and the best whole-cent amount when that does better.
    At a half-back table each is the live chase, which is what the player's chases there are."""
    rows = []
    best = report.exact_best
    if best is not None:
        rows.append((best.base_unit, best.forecast))
    table = report.sweep
    if table is not None and table.beats(best and best.forecast.probability):
        index = table.sweep.best
        rows.append((from_cents(int(table.sweep.cents[index])), table.point(index)))
    if report.profile.half_back_on_zero:
        rows = [(unit, report.played_forecast(unit)) for unit, _ in rows]
        return [
            (f"Velmora (live), base unit {show_amount(unit, grouped=True)}", row)
            for unit, row in rows
            if row is not None
        ]
    return [(f"Velmora, base unit {show_amount(unit, grouped=True)}", row) for unit, row in rows]


def _figures(row) -> tuple[float, float, float]:
    """Chance of the goal (percent), expected net and spins of a play or chase."""
    if isinstance(row, dict):
        return row["exact_chance"], row["expected_net"], row["expected_spins"]
    if isinstance(row, Play):
        return 100 * row.probability, row.expected_net, row.expected_spins
    return forecast_endings(row).goal, row.expected_net, row.expected_spins


def unit_note(report) -> str:
    plays = report.plays
    unit = show_amount(plays.stake_unit, grouped=True)
    if plays.asked:
        return f"{unit}, as asked"
    if plays.finest:
        return f"{unit}, the table's smallest base unit"
    return f"{unit}: a finer unit, which could only do as well or better, would pass the solver's budget"


def play_lines(report) -> list[str]:
    """The best play and bold play beside the strategy's best chase, with the ceiling of each."""
    plays, currency = report.plays, report.profile.currency
    if plays is None:
        return []
    lines = [
        f"The best any play could do at {report.profile.table}: each spin one bet of any kind, in whole "
        f"multiples of {unit_note(report)}"
    ]
    net = f"expected net {currency}"
    lines.append(f"{'play':<28}  {'goal':>7}  {'fails':>7}  {net:>16}  {'expected spins':>14}  {'ceiling':>7}")
    rows = [(name, play) for name, play in (("best play", plays.best), ("bold play on even money", plays.bold))]
    rows += velmora_rows(report)
    for name, row in rows:
        if row is None:
            continue
        chance, expected_net, spins = _figures(row)
        top = 100 * plan_ceiling(report, expected_net, chase=not isinstance(row, Play))
        lines.append(
            f"{name:<28}  {show_chance(chance / 100):>7}  {show_chance(1 - chance / 100):>7}  {expected_net:>+16,.2f}  "
            f"{spins:>14.1f}  {top:>6.2f}%"
        )
    if plays.skipped:
        lines.append(f"Note: the best play was not solved: {plays.skipped}")
    best = plays.best
    if best is not None and best.first_bet is not None:
        kind, stake = best.first_bet
        lines.append(f"The best play's first bet: {kind.name}, {show_cents(stake, grouped=True)}")
    lines.append(
        "Fails: the chase ends without the goal. Ceiling: the most often any play that costs that much "
        "on average could reach the goal (plan --help says how it is worked out)"
    )
    if best is not None:
        lines.append(MEANING)
    if best is not None and best.first_bet is not None:
        pages = playbook(best, report.balance)
        lines.append(
            f"The best play as a playbook: the bet at each of the {len(pages):,} balances it can reach "
            "(* the start; saved with the plan, with where a win or a miss leads):"
        )
        lines += [f"  {line}" for line in playbook_lines(pages, report.balance)]
    return lines


def _play_document(report, play: Play | None) -> dict | None:
    if play is None:
        return None
    kind_stake = play.first_bet
    return {
        "exact_chance": 100 * play.probability,
        "loss_limit_chance": 100 * (1 - play.probability),
        "expected_net": play.expected_net,
        "expected_spins": play.expected_spins,
        "expected_staked": play.expected_staked,
        "ceiling": 100 * plan_ceiling(report, play.expected_net),
        "first_bet": None if kind_stake is None else {"kind": kind_stake[0].name, "stake": from_cents(kind_stake[1])},
    }


def plays_document(report) -> dict | None:
    plays = report.plays
    if plays is None:
        return None
    best = _play_document(report, plays.best)
    if best is not None:
        best["policy_iterations"] = plays.best.passes
        best["improvement_tolerance"] = IMPROVEMENT
        rows = playbook_rows(playbook(plays.best, report.balance), from_cents)
        best["playbook"] = [dict(zip(PLAYBOOK_COLUMNS, row)) for row in rows]
    return {
        "stake_unit": plays.stake_unit,
        "stake_unit_is_the_smallest_base_unit": plays.finest,
        "stake_unit_asked": plays.asked,
        "best_play": best,
        "bold_play": _play_document(report, plays.bold),
        "velmora": [
            {
                "label": name,
                "exact_chance": _figures(row)[0],
                "expected_net": _figures(row)[1],
                "expected_spins": _figures(row)[2],
                "ceiling": 100 * plan_ceiling(report, _figures(row)[1], chase=True),
            }
            for name, row in velmora_rows(report)
        ],
        "skipped": plays.skipped,
        "meaning": MEANING,
    }
