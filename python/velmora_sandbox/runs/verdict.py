"""What a plan tells the player to play, in plain words: one base unit, what it wins and how often,
what it loses and how often, what it costs on average, and how far it falls short of the best any
play could do and of bold play.

The base unit named is the one that reaches the goal most often of every amount the table takes
and the plan solved (the table's candidates and, when it beats them, the best whole-cent amount,
the cheapest of those that share its chance), judged by the chase the player would play at that
table: the live chase at a table that hands half a stake back on a zero.
"""

from dataclasses import dataclass

import numpy as np

from ..exact import Forecast
from ..exact.endings import forecast_endings
from ..money import SHOWN_AS_ZERO, from_cents, show_amount, show_chance

LUCKY_NUMBER = "The lucky number makes no difference: every number is covered alike at every rung, so every number has the same chances."


@dataclass(frozen=True)
class Verdict:
    base_unit: object | None  # None: nothing the table takes reaches the goal worth speaking of
    forecast: Forecast | None  # the chase the player would play with it
    source: str  # why this amount: the strategy's own choice, a candidate, every amount the table takes
    best_play: float | None  # the best any play's chance of the goal, when it was solved
    bold_play: float | None
    search_choice: object  # the strategy's own search's choice
    wins: float = 0.0  # the mean net of the chases that reach the goal
    loses: float = 0.0  # the mean loss of those that do not


def _mean_net(forecast: Forecast, balance, goal, *, reached: bool) -> float:
    amounts, chances = forecast.final_balances, forecast.final_chances
    # The chase's own comparison: the goal is reached at a balance of at least balance + goal.
    where = amounts >= balance + goal if reached else amounts < balance + goal
    weight = float(chances[where].sum())
    return float(np.dot(chances[where], amounts[where] - balance) / weight) if weight > 0 else 0.0


def choose(report) -> Verdict:
    """The verdict of `report`, a `runs.plan.PlanReport`."""
    plays = report.plays
    best = 100 * plays.best.probability if plays is not None and plays.best is not None else None
    bold = 100 * plays.bold.probability if plays is not None and plays.bold is not None else None
    takeable = [c for c in report.candidates if c.forecast is not None and c.table_note is None]
    scored = [(report.played_forecast(c.base_unit).probability, c.base_unit == report.chosen, c) for c in takeable]
    unit, source = None, ""
    if scored:
        chance, _, candidate = max(scored, key=lambda item: item[:2])
        unit = candidate.base_unit
        source = "the strategy's own choice" if unit == report.chosen else "the best of the table's candidates"
    table = report.sweep
    if table is not None and not table.empty and table.sweep.best is not None:
        cheapest = from_cents(int(table.sweep.cents[table.sweep.cheapest_best]))
        if unit is None or report.played_forecast(cheapest).probability > report.played_forecast(unit).probability:
            unit, source = cheapest, "the best of every whole-cent amount the table takes"
    forecast = report.played_forecast(unit) if unit is not None else None
    if forecast is None or forecast.probability < SHOWN_AS_ZERO:
        return Verdict(None, forecast, source, best, bold, report.chosen)
    amounts = (report.balance, report.goal)
    wins, loses = _mean_net(forecast, *amounts, reached=True), -_mean_net(forecast, *amounts, reached=False)
    return Verdict(unit, forecast, source, best, bold, report.chosen, wins, loses)


def verdict_lines(verdict: Verdict, report) -> list[str]:
    currency = report.profile.currency
    if verdict.base_unit is None:
        best = f" (the most, {show_chance(verdict.forecast.probability)})" if verdict.forecast is not None else ""
        lines = [
            f"Verdict: do not play Velmora for this goal: no base unit the table takes reaches it in a share of "
            f"chases worth speaking of{best}."
        ]
        if verdict.bold_play is not None and verdict.bold_play / 100 >= SHOWN_AS_ZERO:
            lines.append(f"  Bold play on even money reaches it in {verdict.bold_play:.2f}% of tries.")
        return [*lines, f"  {LUCKY_NUMBER}"]
    forecast, endings = verdict.forecast, forecast_endings(verdict.forecast)
    unit = show_amount(verdict.base_unit, grouped=True)
    lines = [f"Verdict: play base unit {unit} ({verdict.source})."]
    if verdict.base_unit != verdict.search_choice and verdict.search_choice is not None:
        lines[-1] = (
            lines[-1][:-1] + f"; the strategy's own search chose {show_amount(verdict.search_choice, grouped=True)}."
        )
    fails = []
    if endings.loss_limit > 0:
        fails.append(f"at the loss limit in {show_chance(endings.loss_limit / 100)}")
    if endings.misses > 0:
        fails.append(f"after 36 misses in a row in {show_chance(endings.misses / 100)}")
    lines.append(
        f"  It reaches the goal in {show_chance(endings.goal / 100)} of chases and wins {verdict.wins:,.2f} "
        f"{currency} on average; otherwise it loses {verdict.loses:,.2f} {currency} on average"
        + (f" (it ends {' and '.join(fails)})." if fails else ".")
    )
    lines.append(
        f"  On average a chase costs {-forecast.expected_net:,.2f} {currency} and lasts "
        f"{forecast.expected_spins:,.1f} spins."
    )
    gaps = [
        f"{name}: {chance:.2f}%, {_points(chance - endings.goal)}"
        for name, chance in (
            ("the best any play could do", verdict.best_play),
            ("bold play on even money", verdict.bold_play),
        )
        if chance is not None
    ]
    if gaps:
        lines.append("  Beside it, " + "; ".join(gaps) + ".")
    lines.append(f"  {LUCKY_NUMBER}")
    return lines


def _points(gap: float) -> str:
    if abs(gap) < 0.005:
        return "the same"
    return f"{abs(gap):.2f} points {'more' if gap > 0 else 'less'}"


def verdict_document(verdict: Verdict) -> dict:
    if verdict.base_unit is None:
        return {
            "base_unit": None,
            "worth_playing": False,
            "best_chance": 100 * verdict.forecast.probability if verdict.forecast is not None else None,
            "lucky_number_matters": False,
        }
    endings = forecast_endings(verdict.forecast)
    return {
        "base_unit": verdict.base_unit,
        "worth_playing": True,
        "why": verdict.source,
        "search_choice": verdict.search_choice,
        "goal_chance": endings.goal,
        "loss_limit_chance": endings.loss_limit,
        "misses_chance": endings.misses,
        "mean_win": verdict.wins,
        "mean_loss": verdict.loses,
        "expected_net": verdict.forecast.expected_net,
        "expected_spins": verdict.forecast.expected_spins,
        "best_play_chance": verdict.best_play,
        "bold_play_chance": verdict.bold_play,
        "short_of_the_best_play": None if verdict.best_play is None else verdict.best_play - endings.goal,
        "lucky_number_matters": False,
    }
