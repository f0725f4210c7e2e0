"""Choosing a base unit: the strategy's own search beside the estimate and exact chance of each."""
import random
from dataclasses import dataclass, field

from .chips import compose
from .exact import Forecast, forecast, wilson_interval
from .host import SandboxHost
from .money import show_amount, to_cents
from .strategy_module import hosted
from .tables import TableProfile

RUNS_PER_ESTIMATE = 10000


@dataclass(frozen=True)
class Candidate:
    base_unit: object
    too_large_for: str | None  # the first amount the base unit exceeds; the search scores it 0.0
    percentage: float  # the strategy's estimate, or the 0.0 the search gives a candidate too large
    forecast: Forecast | None
    table_note: str | None = None  # why the table could not take this stake, if it could not

    @property
    def interval(self) -> tuple[float, float] | None:
        if self.too_large_for is not None:
            return None
        low, high = wilson_interval(self.percentage / 100, RUNS_PER_ESTIMATE)
        return 100 * low, 100 * high


@dataclass
class PlanReport:
    profile: TableProfile
    balance: object
    goal: object
    max_loss: object
    seed: int
    candidates: list
    chosen: object
    chosen_percentage: float
    number: int | None = None
    plan_path: object = None
    chart_path: object = None
    unsaved: list = field(default_factory=list)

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


def too_large_for(base_unit, balance, goal, max_loss) -> str | None:
    for name, amount in (("goal", goal), ("balance", balance), ("max loss", max_loss)):
        if not base_unit <= amount:
            return name
    return None


def table_note(profile: TableProfile, base_unit) -> str | None:
    """Why the table cannot take `base_unit` as a stake, or None when it can."""
    try:
        compose(to_cents(base_unit), profile.chip_cents)
    except ValueError as error:
        return f"the table cannot take it: {error}"
    if round(base_unit, 2) > profile.straight_up_max:
        return (f"above the table's straight-up maximum of {show_amount(profile.straight_up_max)}, "
                "so a chase would place no bet")
    return None


def plan_base_unit(velmora, profile: TableProfile, *, balance, goal, max_loss, base_units,
                   seed, progress=None) -> PlanReport:
    """Scores every candidate with `Velmora_Percentage` and the exact solver, then lets
    `Velmora_Optimal_Base_Unit` choose among them as the table's base units.

    Both passes start from the same seed of the process-wide generator, which the search draws
    from candidate after candidate, so its choice must be the best of the scores shown.
    """
    random.seed(seed)
    candidates = []
    for base_unit in base_units:
        reason = too_large_for(base_unit, balance, goal, max_loss)
        note = table_note(profile, base_unit)
        if reason is not None:
            candidates.append(Candidate(base_unit, reason, 0.0, None, note))
            if progress:
                progress.step(f"base unit {base_unit}: larger than the {reason}")
            continue
        if progress:
            progress.working(f"base unit {base_unit}: estimating")
        percentage = velmora.Velmora_Percentage(base_unit, balance, goal, max_loss, True)
        if progress:
            progress.step(f"base unit {base_unit}: estimated")
        if progress:
            progress.working(f"base unit {base_unit}: solving")
        exact = forecast(base_unit, balance, goal, max_loss)
        if progress:
            progress.step(f"base unit {base_unit}: solved")
        candidates.append(Candidate(base_unit, None, percentage, exact, note))

    host = SandboxHost(profile, base_units=base_units)
    random.seed(seed)
    if progress:
        progress.working("searching the optimal base unit")
        progress.end_line()  # the search prints a line of its own
    with hosted(velmora, host.module(), velmora.Stavorn):
        chosen, chosen_percentage = velmora.Velmora_Optimal_Base_Unit(
            profile.casino, profile.table, profile.currency, balance, goal, max_loss)
    if progress:
        progress.step("optimal base unit searched")
    return PlanReport(profile, balance, goal, max_loss, seed, candidates, chosen, chosen_percentage)


def plan_steps(base_units, balance, goal, max_loss) -> int:
    fitting = sum(too_large_for(unit, balance, goal, max_loss) is None for unit in base_units)
    return len(base_units) + fitting + 1


def heading(profile: TableProfile, balance, goal, max_loss, base_units) -> str:
    return (f"Velmora plan at {profile.casino}, table {profile.table} ({profile.currency}): "
            f"balance {show_amount(balance)}, goal {show_amount(goal)}, max loss "
            f"{show_amount(max_loss)}, base units {', '.join(map(show_amount, base_units))}")


def table_lines(report: PlanReport) -> list[str]:
    lines = [f"{'base unit':>9}  {'estimate':>8}  {'95% interval':<16}  {'exact':>7}  "
             f"{'expected spins':>14}"]
    for candidate in report.candidates:
        unit = show_amount(candidate.base_unit)
        if candidate.too_large_for is not None:
            lines.append(f"{unit:>9}  {'-':>8}  not played: larger than the "
                         f"{candidate.too_large_for}")
            continue
        low, high = candidate.interval
        lines.append(f"{unit:>9}  {candidate.percentage:>7.2f}%  "
                     f"{f'[{low:.2f}, {high:.2f}]':<16}  {100 * candidate.forecast.probability:>6.2f}%  "
                     f"{candidate.forecast.expected_spins:>14.1f}")
    for candidate in report.candidates:
        if candidate.table_note:
            lines.append(f"Note: base unit {show_amount(candidate.base_unit)} at "
                         f"{report.profile.table}: {candidate.table_note}")
    return lines


def choice_lines(report: PlanReport) -> list[str]:
    chosen = next((c for c in report.candidates if c.base_unit == report.chosen), None)
    if report.tie_break:
        if report.none_fits:
            lines = ["No candidate fits: each base unit is larger than the goal, the balance or "
                     "the max loss, so none was played."]
        else:
            lines = ["No candidate reached the goal in any of its simulated chases."]
        lines.append(f"Tie-break: the strategy's search returns {show_amount(report.chosen)} at "
                     f"{report.chosen_percentage:.2f}%, the first candidate, because none scored "
                     "above 0.00%; it is not a recommendation.")
    else:
        exact = ""
        if chosen is not None and chosen.forecast is not None:
            exact = f", exact {100 * chosen.forecast.probability:.2f}%"
        lines = [f"Chosen base unit: {show_amount(report.chosen)} "
                 f"(estimate {report.chosen_percentage:.2f}%{exact})"]
        if chosen is not None and chosen.table_note:
            lines.append(f"Beware: {report.profile.table} cannot take it: {chosen.table_note}")
    if not report.consistent:
        expected = report.expected_choice
        lines.append(f"Search check: the strategy's search chose {show_amount(report.chosen)} at "
                     f"{report.chosen_percentage:.2f}%, but the same seed scored "
                     f"{show_amount(expected.base_unit)} best at {expected.percentage:.2f}%: "
                     "they DISAGREE")
    return lines


def document(report: PlanReport) -> dict:
    """The plan as saved in `plan-NNNN.json` and printed by `plan --json`."""
    candidates = []
    for c in report.candidates:
        played = c.too_large_for is None
        candidates.append({
            "base_unit": c.base_unit, "played": played, "too_large_for": c.too_large_for,
            "estimate": c.percentage if played else None,
            "interval": list(c.interval) if played else None,
            "exact_chance": 100 * c.forecast.probability if played else None,
            "expected_spins": c.forecast.expected_spins if played else None,
            "table_note": c.table_note,
        })
    return {
        "plan": report.number, "table": report.profile.table, "casino": report.profile.casino,
        "currency": report.profile.currency, "balance": report.balance, "goal": report.goal,
        "max_loss": report.max_loss, "seed": report.seed, "runs_per_estimate": RUNS_PER_ESTIMATE,
        "candidates": candidates,
        "choice": {"base_unit": report.chosen, "estimate": report.chosen_percentage,
                   "tie_break": report.tie_break, "no_candidate_fits": report.none_fits},
        "search_agrees": report.consistent,
        "files": {"plan": str(report.plan_path) if report.plan_path else None,
                  "chart": str(report.chart_path) if report.chart_path else None},
        "unsaved": list(report.unsaved),
    }
