"""Choosing a base unit: the strategy's own search beside the estimate and exact chance of each."""

import random
from dataclasses import dataclass, field

from ..exact import ExactSkipped, Forecast, forecast, wilson_interval
from ..exact.endings import forecast_endings
from ..exact.live import live_forecast
from ..money import decimals, show_amount, show_chance
from ..rules import RUNS_PER_ESTIMATE
from ..table.host import SandboxHost
from ..table.profiles import TableProfile, stake_refusal
from ..table.strategy import hosted
from .fitting import too_large_for
from .live_chances import live_chances
from .plan_best import BestPlays, best_plays, play_lines, plays_document
from .plan_sweep import TableSweep, mention_lines, sweep_document, sweep_lines, sweep_table
from .settings import PlanSettings, ReadsSettings
from .verdict import Verdict, choose, verdict_document


@dataclass(frozen=True)
class Candidate:
    base_unit: object
    too_large_for: str | None  # the first amount the base unit exceeds; the search scores it 0.0
    percentage: float  # the strategy's estimate, or the 0.0 the search gives a candidate too large
    forecast: Forecast | None
    table_note: str | None = None  # why the table could not take this stake, if it could not
    exact_skipped: str | None = None  # why the exact solve was skipped, if it was

    @property
    def interval(self) -> tuple[float, float] | None:
        if self.too_large_for is not None:
            return None
        low, high = wilson_interval(self.percentage / 100, RUNS_PER_ESTIMATE)
        return 100 * low, 100 * high


@dataclass
class PlanReport(ReadsSettings):
    settings: PlanSettings
    candidates: list
    chosen: object
    chosen_percentage: float
    number: int | None = None
    plan_path: object = None
    chart_path: object = None
    final_path: object = None  # the chart of how a chase with the chosen base unit ends
    unsaved: list = field(default_factory=list)
    sweep: TableSweep | None = None  # every whole-cent base unit the table takes
    plays: BestPlays | None = None  # the best any play could do, and bold play
    sweep_path: object = None  # the chart of every base unit
    # The charts "done by spin n" and "down at least x", each None if not saved; None if not drawn.
    course_paths: tuple | None = None
    live: list = field(default_factory=list)  # at a half-back table: each candidate's live chase
    verdict: Verdict | None = None  # what to play, in plain words
    playbook_path: object = None  # the best play's bet at every balance it reaches, as CSV
    page_path: object = None  # the page that moves the goal, the loss limit and the base unit
    _played: dict = field(default_factory=dict, repr=False)  # base unit -> the chase the player plays

    def played_forecast(self, base_unit) -> Forecast | None:
        """The exact outcome of the chase a player plays at this table with `base_unit`: the live
        chase's at a half-back table, else the simulated chase's; None when it was skipped."""
        if base_unit not in self._played:
            known = {c.base_unit: c.forecast for c in self.candidates}
            if self.profile.half_back_on_zero:
                known = {chance.base_unit: chance.live for chance in self.live}
            if base_unit in known:
                self._played[base_unit] = known[base_unit]
            else:
                amounts = (base_unit, self.balance, self.goal, self.max_loss)
                try:
                    if self.profile.half_back_on_zero:
                        self._played[base_unit] = live_forecast(*amounts, half_back_table=True)
                    else:
                        self._played[base_unit] = forecast(*amounts, pockets=self.profile.pockets)
                except ExactSkipped:
                    self._played[base_unit] = None
        return self._played[base_unit]

    @property
    def played_unit(self):
        """The base unit every view of the plan follows (the verdict's, else the strategy's own
        choice), or None when there is neither."""
        if self.verdict is not None and self.verdict.base_unit is not None:
            return self.verdict.base_unit
        return None if self.tie_break else self.chosen

    def simulated_forecast(self, base_unit) -> Forecast | None:
        """The simulated chase's exact outcome with `base_unit`, as the table's candidates have it."""
        known = {c.base_unit: c.forecast for c in self.candidates}
        if base_unit in known:
            return known[base_unit]
        try:
            return forecast(base_unit, self.balance, self.goal, self.max_loss, pockets=self.profile.pockets)
        except ExactSkipped:
            return None

    @property
    def sweep_shown(self) -> bool:
        return self.settings.sweep_shown

    @property
    def exact_best(self) -> Candidate | None:
        """The candidate with the highest exact chance (the first on ties), None if none solved."""
        solved = [c for c in self.candidates if c.forecast is not None and c.table_note is None]
        if not solved:
            return None
        best = max(c.forecast.probability for c in solved)
        return next(c for c in solved if c.forecast.probability == best)

    @property
    def chosen_candidate(self) -> Candidate | None:
        if self.tie_break:
            return None
        return next((c for c in self.candidates if c.base_unit == self.chosen), None)

    @property
    def none_fits(self) -> bool:
        return all(candidate.too_large_for is not None for candidate in self.candidates)

    @property
    def tie_break(self) -> bool:
        """The search returns its first candidate when nothing scores above 0.0: not a choice."""
        return self.chosen_percentage == 0.0

    @property
    def expected_choice(self) -> Candidate:
        """The candidate that the per-candidate estimates favour: the first with the best score."""
        best = max(candidate.percentage for candidate in self.candidates)
        return next(candidate for candidate in self.candidates if candidate.percentage == best)

    @property
    def consistent(self) -> bool:
        expected = self.expected_choice
        return self.chosen == expected.base_unit and self.chosen_percentage == expected.percentage


def table_note(profile: TableProfile, base_unit) -> str | None:
    """Why the table cannot take `base_unit` as a stake, or None when it can."""
    refusal = stake_refusal(profile, base_unit)
    if refusal is None:
        return None
    if refusal.above_maximum:
        return (
            f"it is above the straight-up maximum of {show_amount(profile.straight_up_max, grouped=True)}, "
            "so a chase would place no bet"
        )
    if decimals(base_unit) > 2:
        # The planning tools round every balance to two decimals, so a stake of 0.015 costs
        # 0.01 or 0.02 and its wins are rounded too: figures no table would pay out.
        return (
            f"{refusal.chips}; its figures are the planning tools' own, which round the balance "
            "to whole cents at every stake and win, so they are not what a table would pay"
        )
    return refusal.chips


def plan_base_unit(velmora, settings: PlanSettings, progress=None) -> PlanReport:
    """Scores every candidate with `Velmora_Percentage` and the exact solver, then lets
    `Velmora_Optimal_Base_Unit` choose among them as the table's base units.

    Both passes start from the same seed of the process-wide generator, which the search draws
    from candidate after candidate, so its choice must be the best of the scores shown.
    """
    profile, balance, goal, max_loss = settings.profile, settings.balance, settings.goal, settings.max_loss
    base_units, seed = settings.base_units, settings.seed
    random.seed(seed)
    candidates = []
    for base_unit in base_units:
        reason = too_large_for(base_unit, balance, goal, max_loss)
        note = table_note(profile, base_unit)
        if reason is not None:
            candidates.append(Candidate(base_unit, reason, 0.0, None, note))
            if progress:
                progress.step(f"base unit {show_amount(base_unit, grouped=True)}: larger than the {reason}")
            continue
        if progress:
            progress.working(f"base unit {show_amount(base_unit, grouped=True)}: estimating")
        percentage = velmora.Velmora_Percentage(base_unit, balance, goal, max_loss, True)
        if progress:
            progress.step(f"base unit {show_amount(base_unit, grouped=True)}: estimated")
        exact, skipped = _solve(base_unit, balance, goal, max_loss, progress, profile.pockets)
        candidates.append(Candidate(base_unit, None, percentage, exact, note, skipped))

    host = SandboxHost(profile, base_units=base_units)
    random.seed(seed)
    if progress:
        progress.working("searching the optimal base unit")
        progress.end_line()  # the search prints a line of its own
    with hosted(velmora, host.module(), velmora.Stavorn):
        chosen, chosen_percentage = velmora.Velmora_Optimal_Base_Unit(
            profile.casino, profile.table, profile.currency, balance, goal, max_loss
        )
    if progress:
        progress.step("optimal base unit searched")
        progress.working("solving every base unit the table takes")
    swept = sweep_table(profile, balance, goal, max_loss)
    if progress:
        progress.step("every base unit solved")
        progress.working("solving the best play")
    plays = best_plays(profile, balance, goal, max_loss, stake_unit=settings.stake_unit)
    if progress:
        progress.step("best play solved")
    report = PlanReport(settings, candidates, chosen, chosen_percentage, sweep=swept, plays=plays)
    if profile.half_back_on_zero:
        if progress:
            progress.working("solving the live chase at this half-back table")
        report.live = live_chances(report)
        if progress:
            progress.step("live chase solved")
    report.verdict = choose(report)
    return report


def _solve(base_unit, balance, goal, max_loss, progress, pockets):
    """The exact forecast of one candidate on a wheel of `pockets`, or None and why it was skipped."""
    label = f"base unit {show_amount(base_unit, grouped=True)}: solving"

    def solving(done, total):
        progress.working(f"{label} {done:,} of {total:,} balances")

    if progress:
        progress.working(label)
    try:
        exact = forecast(base_unit, balance, goal, max_loss, progress=solving if progress else None, pockets=pockets)
    except ExactSkipped as skipped:
        if progress:
            progress.step(f"base unit {show_amount(base_unit, grouped=True)}: exact chance skipped")
        return None, str(skipped)
    if progress:
        progress.step(f"base unit {show_amount(base_unit, grouped=True)}: solved")
    return exact, None


def plan_steps(settings: PlanSettings) -> int:
    amounts = (settings.balance, settings.goal, settings.max_loss)
    fitting = sum(too_large_for(unit, *amounts) is None for unit in settings.base_units)
    live = 1 if settings.profile.half_back_on_zero else 0  # the live chase at a half-back table
    return len(settings.base_units) + fitting + 3 + live  # the search, the sweep and the best play


def heading(settings: PlanSettings) -> str:
    profile = settings.profile
    return (
        f"Velmora plan at {profile.casino}, table {profile.table} ({profile.currency}): "
        f"balance {show_amount(settings.balance, grouped=True)}, goal {show_amount(settings.goal, grouped=True)}, max loss "
        f"{show_amount(settings.max_loss, grouped=True)}, base units {', '.join(show_amount(unit, grouped=True) for unit in settings.base_units)}"
    )


def table_lines(report: PlanReport) -> list[str]:
    net = f"net {report.profile.currency}"
    lines = [
        f"{'base unit':>9}  {'estimate':>8}  {'95% interval':<16}  {'exact':>9}  {'loss limit':>10}  "
        f"{'36 misses':>9}  {'expected ' + net:>16}  {'expected spins':>14}"
    ]
    for candidate in report.candidates:
        unit = show_amount(candidate.base_unit, grouped=True)
        if candidate.too_large_for is not None:
            lines.append(f"{unit:>9}  {'-':>8}  not played: larger than the {candidate.too_large_for}")
            continue
        low, high = candidate.interval
        exact = candidate.forecast
        if exact:
            endings = forecast_endings(exact)
            solved = (
                f"{show_chance(endings.goal / 100):>9}  {show_chance(endings.loss_limit / 100):>10}  "
                f"{show_chance(endings.misses / 100):>9}  "
                f"{exact.expected_net:>+16,.2f}  {exact.expected_spins:>14.1f}"
            )
        else:
            solved = f"{'skipped':>9}"
        lines.append(f"{unit:>9}  {candidate.percentage:>7.2f}%  {f'[{low:.2f}, {high:.2f}]':<16}  {solved}")
    for candidate in report.candidates:
        if candidate.exact_skipped:
            lines.append(
                f"Note: base unit {show_amount(candidate.base_unit, grouped=True)}: the exact chance "
                f"was skipped: {candidate.exact_skipped}; its estimate stands alone"
            )
    if report.profile.double_zero:
        lines.append(
            f"Note: {report.profile.table} has a double-zero wheel: the exact chances are its own, 00 a miss at "
            "every rung; the strategy's estimates and its choice simulate a single-zero wheel, so they run higher"
        )
    for candidate in report.candidates:
        if candidate.table_note:
            lines.append(
                f"Note: base unit {show_amount(candidate.base_unit, grouped=True)}: {report.profile.table} cannot take it: "
                f"{candidate.table_note}"
            )
    return lines


def choice_lines(report: PlanReport) -> list[str]:
    chosen = report.chosen_candidate
    if report.tie_break:
        if report.none_fits:
            lines = [
                "No candidate fits: each base unit is larger than the goal, the balance or "
                "the max loss, so none was played."
            ]
        else:
            lines = ["No candidate reached the goal in any of its simulated chases."]
        lines.append(
            f"Tie-break: the strategy's search returns {show_amount(report.chosen, grouped=True)} at "
            f"{report.chosen_percentage:.2f}%, the first candidate, because none scored "
            "above 0.00%; it is not a recommendation."
        )
    else:
        exact = ""
        if chosen is not None and chosen.forecast is not None:
            exact = (
                f", exact {forecast_endings(chosen.forecast).goal:.2f}%, expected net "
                f"{chosen.forecast.expected_net:+,.2f} {report.profile.currency} a chase"
            )
        lines = [
            f"Chosen base unit: {show_amount(report.chosen, grouped=True)} (estimate {report.chosen_percentage:.2f}%{exact})"
        ]
        if chosen is not None and chosen.table_note:
            lines.append(
                f"Beware: {report.profile.table} cannot take the chosen base unit "
                f"{show_amount(chosen.base_unit, grouped=True)} (see its note above)"
            )
    if not report.consistent:
        expected = report.expected_choice
        lines.append(
            f"Search check: the strategy's search chose {show_amount(report.chosen, grouped=True)} at "
            f"{report.chosen_percentage:.2f}%, but the same seed scored "
            f"{show_amount(expected.base_unit, grouped=True)} best at {expected.percentage:.2f}%: "
            "they DISAGREE"
        )
    return lines


def comparison_lines(report: PlanReport) -> list[str]:
    """Every whole-cent base unit (all of them with `plan --sweep`, else the best one when it
    beats the table's candidates), then the best any play could do."""
    swept = []
    if report.sweep is not None:
        swept = sweep_lines(report) if report.sweep_shown else mention_lines(report)
    return swept + play_lines(report)


def _exact_document(exact: Forecast | None) -> dict:
    if exact is None:
        return dict.fromkeys(
            ("exact_chance", "loss_limit_chance", "misses_chance", "expected_spins", "expected_staked", "expected_net")
        )
    endings = forecast_endings(exact)
    return {
        "exact_chance": endings.goal,
        "loss_limit_chance": endings.loss_limit,
        "misses_chance": endings.misses,
        "expected_spins": exact.expected_spins,
        "expected_staked": exact.expected_staked,
        "expected_net": exact.expected_net,
    }


def _path_or_none(path) -> str | None:
    return str(path) if path else None


def document(report: PlanReport) -> dict:
    """The plan as saved in `plan-NNNN.json` and printed by `plan --json`."""
    candidates = []
    for c in report.candidates:
        played = c.too_large_for is None
        candidates.append(
            {
                "base_unit": c.base_unit,
                "played": played,
                "too_large_for": c.too_large_for,
                "estimate": c.percentage if played else None,
                "interval": list(c.interval) if played else None,
                **_exact_document(c.forecast),
                "exact_skipped": c.exact_skipped,
                "table_note": c.table_note,
            }
        )
    return {
        "plan": report.number,
        "table": report.profile.table,
        "casino": report.profile.casino,
        "currency": report.profile.currency,
        "balance": report.balance,
        "goal": report.goal,
        "max_loss": report.max_loss,
        "seed": report.seed,
        "runs_per_estimate": RUNS_PER_ESTIMATE,
        "candidates": candidates,
        "choice": {
            "base_unit": report.chosen,
            "estimate": report.chosen_percentage,
            "tie_break": report.tie_break,
            "no_candidate_fits": report.none_fits,
        },
        "search_agrees": report.consistent,
        "verdict": verdict_document(report.verdict) if report.verdict is not None else None,
        "every_base_unit": sweep_document(report) if report.sweep is not None else None,
        "any_play": plays_document(report),
        "files": {
            "plan": str(report.plan_path) if report.plan_path else None,
            "chart": str(report.chart_path) if report.chart_path else None,
            "final_balances": str(report.final_path) if report.final_path else None,
            "every_base_unit_chart": str(report.sweep_path) if report.sweep_path else None,
            "playbook": str(report.playbook_path) if report.playbook_path else None,
            **dict(
                zip(
                    ("done_by_spin_chart", "down_at_least_chart"),
                    map(_path_or_none, report.course_paths or (None, None)),
                )
            ),
            "page": str(report.page_path) if report.page_path else None,
        },
        "unsaved": list(report.unsaved),
    }
