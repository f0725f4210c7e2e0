"""At a half-back table, the plan's two chances of each candidate, told apart.

The strategy's estimate plays the simulated chase, which has no zero rule, so it is held against
the simulated chase's exact chance. The live chase at a half-back table hands half a stake back on
a zero at the first step, and its exact chance is what the player's chases at that table show.
"""

from dataclasses import dataclass

from ..exact import ExactSkipped, Forecast
from ..exact.live import live_forecast
from ..money import show_amount


@dataclass(frozen=True)
class LiveChance:
    base_unit: object
    simulated: Forecast | None
    live: Forecast | None
    skipped: str | None = None  # why the live chase's solve was skipped, if it was


def live_chances(report) -> list[LiveChance]:
    """Per played candidate of `report` (a `runs.plan.PlanReport`) at a half-back table."""
    if not report.profile.half_back_on_zero:
        return []
    chances = []
    for candidate in report.candidates:
        if candidate.too_large_for is not None:
            continue
        try:
            live = live_forecast(
                candidate.base_unit, report.balance, report.goal, report.max_loss, half_back_table=True
            )
        except ExactSkipped as skipped:
            chances.append(LiveChance(candidate.base_unit, candidate.forecast, None, str(skipped)))
            continue
        chances.append(LiveChance(candidate.base_unit, candidate.forecast, live))
    return chances


def live_lines(chances: list[LiveChance], table: str, currency: str) -> list[str]:
    if not chances:
        return []
    lines = [
        f"At {table} a zero at the first step hands half a stake back. The estimates and the exact "
        "chances above are the simulated chase's, which has no such rule; your chases at this table "
        "are the live chase's:",
        f"{'base unit':>9}  {'simulated chase':>15}  {'live chase':>10}  {'live expected net ' + currency:>22}",
    ]
    for chance in chances:
        simulated = f"{100 * chance.simulated.probability:.3f}%" if chance.simulated else "skipped"
        if chance.live is None:
            lines.append(
                f"{show_amount(chance.base_unit, grouped=True):>9}  {simulated:>15}  {'skipped':>10}  {chance.skipped}"
            )
            continue
        lines.append(
            f"{show_amount(chance.base_unit, grouped=True):>9}  {simulated:>15}  {100 * chance.live.probability:>9.3f}%  "
            f"{chance.live.expected_net:>+22,.2f}"
        )
    return lines


def live_document(chances: list[LiveChance]) -> list[dict]:
    return [
        {
            "base_unit": chance.base_unit,
            "simulated_exact_chance": 100 * chance.simulated.probability if chance.simulated else None,
            "live_exact_chance": 100 * chance.live.probability if chance.live else None,
            "live_expected_net": chance.live.expected_net if chance.live else None,
            "live_skipped": chance.skipped,
        }
        for chance in chances
    ]
