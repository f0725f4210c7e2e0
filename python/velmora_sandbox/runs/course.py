"""The course of the planned chase: how long it takes, how deep it dips, and how bad its worst
outcomes are, for the base unit the strategy chose, and for a series of such chases.

Table time is the sandbox table's: every spin takes its betting time and then the ball's run
(`TableProfile.seconds_a_spin`, 40 s at both of the sandbox's tables), and the strategy places its
bets within the betting time, so a chase of n spins takes n times that. The light's pauses, which
only `play --light-checks` asks for, are not counted.
"""

from dataclasses import dataclass

from ..exact import Chase, ExactSkipped
from ..exact.course import Course, chase_course
from ..exact.risk import TailRisk, tail_risk
from ..money import show_amount, show_cents

DEFAULT_LEVEL = 0.95
SHOWN_LEVELS = (0.5, 0.9, 0.99)  # "done within n spins" at these chances, in the JSON


@dataclass
class PlanCourse:
    """The course of a chase with `base_unit`, or why there is none (`skipped`)."""

    base_unit: object
    balance: object
    max_loss: object
    currency: str
    seconds_a_spin: float
    half_back: bool
    level: float
    course: Course | None = None
    risk: TailRisk | None = None
    skipped: str | None = None
    series: dict | None = None  # chases, reset and the bankroll's tail risk, or why it was skipped
    spins_chart: object = None
    dips_chart: object = None


def plan_course(report, *, series: int | None = None, reset: bool = False) -> PlanCourse:
    """The course of the chase with the base unit `report` (a `runs.plan.PlanReport`) plays; with
    `series`, the tail risk of that many chases' final bankroll too."""
    profile = report.profile
    unit = report.played_unit
    exact = None if unit is None else report.simulated_forecast(unit)
    planned = PlanCourse(
        unit,
        report.balance,
        report.max_loss,
        profile.currency,
        profile.seconds_a_spin,
        profile.half_back_on_zero,
        report.settings.risk_level,
    )
    if exact is None:
        planned.skipped = "the strategy chose no base unit" if unit is None else "its exact solve was skipped"
        return planned
    if profile.double_zero:
        planned.skipped = "the course is worked out for a single-zero wheel only"
        return planned
    try:
        planned.course = chase_course(Chase(unit, report.balance, report.goal, report.max_loss))
    except ExactSkipped as skipped:
        planned.skipped = str(skipped)
    planned.risk = tail_risk(exact.final_cents - round(report.balance * 100), exact.final_chances, planned.level)
    if series is not None:
        planned.series = _series_risk(report, unit, series, reset, planned.level)
    return planned


def _series_risk(report, base_unit, chases: int, reset: bool, level: float) -> dict:
    from ..exact.series import series_forecast

    try:
        whole = series_forecast(
            base_unit,
            report.balance,
            report.goal,
            report.max_loss,
            chases=chases,
            reset=reset,
            half_back_table=report.profile.half_back_on_zero,
        )
    except ExactSkipped as skipped:
        return {"chases": chases, "reset": reset, "risk": None, "skipped": str(skipped)}
    cents, chances = whole.distribution
    risk = tail_risk(cents - whole.start_cents, chances, level)
    return {"chases": chases, "reset": reset, "risk": risk, "skipped": None}


def _minutes(spins: int, seconds_a_spin: float) -> str:
    return f"{spins * seconds_a_spin / 60:,.0f} minutes"


def _share(level: float) -> str:
    return f"{100 * level:g}%"


def _risk_words(risk: TailRisk, currency: str, what: str) -> str:
    worst = _share(1 - risk.level)
    return (
        f"at {_share(risk.level)}: value at risk {risk.value_at_risk:,.2f} {currency} ({what} loses more "
        f"with chance below {worst}), expected shortfall {risk.expected_shortfall:,.2f} (the mean loss of the "
        f"worst {worst})"
    )


def halfway_cents(course: Course) -> int:
    """The dip the plan names first: half the deepest a chase can go, in whole base units."""
    return max(1, (course.dips.size - 1) // 2) * course.unit_cents


def course_lines(planned: PlanCourse) -> list[str]:
    """A few plain lines of the course, shown after the plays."""
    if planned.base_unit is None:
        return [f"Course of a chase: none, {planned.skipped}"]
    which = " (the simulated chase's; a zero's half back makes the live chase's differ)" if planned.half_back else ""
    lines = [f"Course of a chase with base unit {show_amount(planned.base_unit)}, exactly{which}:"]
    course = planned.course
    if course is None:
        lines.append(f"Spins and dips: skipped, {planned.skipped}")
    else:
        most = course.done_within(0.9)
        half = course.done_within(0.5)
        within = (
            f"done within {most} spins 90% of the time ({_minutes(most, planned.seconds_a_spin)} of table time at "
            f"{planned.seconds_a_spin:g} s a spin)"
            if most is not None
            else "not done within the spins worked out 90% of the time"
        )
        lines.append(
            f"{within[0].upper()}{within[1:]}, within {half} spins half the time; {course.expected_spins:,.1f} spins on average"
        )
        halfway = halfway_cents(course)
        deepest = (course.dips.size - 1) * course.unit_cents
        lines.append(
            f"{show_cents(halfway)} down at some point {100 * course.chance_down(halfway):.2f}% of the time, "
            f"{show_cents(deepest)} down (the deepest a chase can go) {100 * course.chance_down(deepest):.2f}%; "
            f"the deepest dip is {course.expected_dip:,.2f} {planned.currency} on average"
        )
    if planned.risk is not None:
        lines.append(f"A chase's net result {_risk_words(planned.risk, planned.currency, 'a chase')}")
    if planned.series is not None:
        series = planned.series
        label = f"A series of {series['chases']:,} chases"
        if series["risk"] is None:
            lines.append(f"{label}: skipped, {series['skipped']}")
        else:
            lines.append(f"{label}, its bankroll's net " + _risk_words(series["risk"], planned.currency, "the series"))
    return lines


def _risk_document(risk: TailRisk | None) -> dict | None:
    if risk is None:
        return None
    return {
        "level": 100 * risk.level,
        "value_at_risk": risk.value_at_risk,
        "expected_shortfall": risk.expected_shortfall,
    }


def course_document(planned: PlanCourse) -> dict:
    """The course in full, as the plan's JSON gives it under `course`."""
    document = {
        "base_unit": planned.base_unit,
        "skipped": planned.skipped,
        "seconds_a_spin": planned.seconds_a_spin,
        "spins": None,
        "dips": None,
        "risk": _risk_document(planned.risk),
        "series": None,
    }
    course = planned.course
    if course is not None:
        unit = course.unit_cents / 100
        document["spins"] = {
            "chances": course.spins.tolist(),
            "done_by": course.done_by.tolist(),
            "left_out": course.spins_left_out,
            "expected": course.expected_spins,
            "within": {_share(level): course.done_within(level) for level in SHOWN_LEVELS},
        }
        document["dips"] = {
            "amounts": [round(depth * unit, 2) for depth in range(course.dips.size)],
            "chances": course.dips.tolist(),
            "down_at_least": course.down_at_least.tolist(),
            "expected": course.expected_dip,
        }
    if planned.series is not None:
        series = planned.series
        document["series"] = {
            "chases": series["chases"],
            "reset": series["reset"],
            "risk": _risk_document(series["risk"]),
            "skipped": series["skipped"],
        }
    return document
