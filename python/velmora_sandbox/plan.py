"""Choosing a base unit: the strategy's own search beside the estimate and exact chance of each."""
import random
import secrets
from dataclasses import dataclass

from .exact import Forecast, forecast, wilson_interval
from .host import SandboxHost
from .strategy_module import hosted
from .tables import TableProfile

RUNS_PER_ESTIMATE = 10000


@dataclass(frozen=True)
class Candidate:
    base_unit: object
    too_large_for: str | None  # the first amount the base unit exceeds; the search scores it 0.0
    percentage: float  # the strategy's estimate, or the 0.0 the search gives a candidate too large
    forecast: Forecast | None

    @property
    def interval(self) -> tuple[float, float] | None:
        if self.too_large_for is not None:
            return None
        low, high = wilson_interval(self.percentage / 100, RUNS_PER_ESTIMATE)
        return 100 * low, 100 * high


@dataclass(frozen=True)
class PlanReport:
    balance: object
    goal: object
    max_loss: object
    seed: int
    candidates: list
    chosen: object
    chosen_percentage: float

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


def plan_base_unit(velmora, profile: TableProfile, *, balance, goal, max_loss, base_units,
                   seed=None, progress=None) -> PlanReport:
    """Scores every candidate with `Velmora_Percentage` and the exact solver, then lets
    `Velmora_Optimal_Base_Unit` choose among them as the table's base units.

    Both passes start from the same seed of the process-wide generator, which the search draws
    from candidate after candidate, so its choice must be the best of the scores shown.
    """
    if seed is None:
        seed = secrets.randbits(32)
    random.seed(seed)
    candidates = []
    for base_unit in base_units:
        reason = too_large_for(base_unit, balance, goal, max_loss)
        if reason is not None:
            candidates.append(Candidate(base_unit, reason, 0.0, None))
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
        candidates.append(Candidate(base_unit, None, percentage, exact))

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
    return PlanReport(balance, goal, max_loss, seed, candidates, chosen, chosen_percentage)


def plan_steps(base_units, balance, goal, max_loss) -> int:
    fitting = sum(too_large_for(unit, balance, goal, max_loss) is None for unit in base_units)
    return len(base_units) + fitting + 1


def table_lines(report: PlanReport) -> list[str]:
    lines = [f"{'base unit':>9}  {'estimate':>8}  {'95% interval':<16}  {'exact':>7}  "
             f"{'expected spins':>14}"]
    for candidate in report.candidates:
        if candidate.too_large_for is not None:
            lines.append(f"{candidate.base_unit!s:>9}  {'0.00%':>8}  "
                         f"not played: larger than the {candidate.too_large_for}")
            continue
        low, high = candidate.interval
        lines.append(f"{candidate.base_unit!s:>9}  {candidate.percentage:>7.2f}%  "
                     f"{f'[{low:.2f}, {high:.2f}]':<16}  {100 * candidate.forecast.probability:>6.2f}%  "
                     f"{candidate.forecast.expected_spins:>14.1f}")
    return lines


def choice_lines(report: PlanReport) -> list[str]:
    chosen = next((c for c in report.candidates if c.base_unit == report.chosen), None)
    exact = ""
    if chosen is not None and chosen.forecast is not None:
        exact = f", exact {100 * chosen.forecast.probability:.2f}%"
    lines = [f"Chosen base unit: {report.chosen} (estimate {report.chosen_percentage:.2f}%{exact})"]
    if not report.consistent:
        expected = report.expected_choice
        lines.append(f"Search check: Velmora_Optimal_Base_Unit chose {report.chosen} at "
                     f"{report.chosen_percentage:.2f}%, but the same seed scored "
                     f"{expected.base_unit} best at {expected.percentage:.2f}%: they DISAGREE")
    return lines
