"""The course of a chase and a backwards search, side by side in one run with one `plan` of the
README's amounts (balance 100, goal 10, max loss 50): the course of every table base unit (the
spins and the deepest dip), and `budget --balance 100 --at-least 80 --at-most-loss 15` over its
default grid, each as a ratio to the plan's own work (its estimates, exact solves, sweep and best
play).

Each figure is the processor time of this thread (time.thread_time, the best of a few runs). The
course's mean spins are checked against the forecast's expected spins, and the search's answer
against a plain solve of that one setting; exits non-zero when either disagrees.
"""

import sys
import time

from velmora_sandbox.exact import Chase, forecast
from velmora_sandbox.exact.course import chase_course
from velmora_sandbox.exact.frontier import Constraints
from velmora_sandbox.money import from_cents
from velmora_sandbox.runs.budget import (
    DEFAULT_GOAL_SHARES,
    DEFAULT_LOSS_SHARES,
    BudgetSettings,
    default_amounts,
    search_budget,
)
from velmora_sandbox.runs.plan import plan_base_unit
from velmora_sandbox.runs.settings import PlanSettings
from velmora_sandbox.table.profiles import DEFAULT_TABLE
from velmora_sandbox.table.strategy import load_velmora

BALANCE, GOAL, MAX_LOSS = 100, 10, 50


def best_of(run, runs):
    best, result = float("inf"), None
    for _ in range(runs):
        start = time.thread_time()
        result = run()
        best = min(best, time.thread_time() - start)
    return best, result


def main() -> int:
    profile = DEFAULT_TABLE
    velmora = load_velmora()
    settings = PlanSettings(profile, BALANCE, GOAL, MAX_LOSS, tuple(profile.base_units), 8)
    plan_time, _ = best_of(lambda: plan_base_unit(velmora, settings), 2)

    def courses():
        return [chase_course(Chase(unit, BALANCE, GOAL, MAX_LOSS)) for unit in profile.base_units]

    course_time, found = best_of(courses, 3)
    agree = True
    for unit, course in zip(profile.base_units, found):
        expected = forecast(unit, BALANCE, GOAL, MAX_LOSS).expected_spins
        agree &= abs(course.expected_spins - expected) <= 1e-9 * expected

    wanted = BudgetSettings(
        profile,
        BALANCE,
        Constraints(0.8, 0.15),
        default_amounts(BALANCE, DEFAULT_GOAL_SHARES),
        default_amounts(BALANCE, DEFAULT_LOSS_SHARES),
        None,
    )
    search_time, searched = best_of(lambda: search_budget(wanted), 2)
    answer = searched.cheapest
    plain = forecast(from_cents(answer.unit_cents), BALANCE, answer.goal, answer.max_loss)
    agree &= plain.probability == answer.probability and plain.loss_limit_chance == answer.loss_limit_chance

    print(f"{profile.table}, balance {BALANCE}, goal {GOAL}, max loss {MAX_LOSS}; processor time, best of a few runs")
    print(f"{'what':<70} {'seconds':>9} {'/ plan':>8}")
    rows = [
        ("one plan: estimates, exact solves, every base unit, the best play", plan_time),
        (f"the course of each of the table's {len(found)} base units: spins and deepest dip", course_time),
        (
            f"budget, at least 80%, at most 15%: {searched.grid.amounts:,} settings, {searched.grid.solves:,} solves",
            search_time,
        ),
    ]
    for what, seconds in rows:
        print(f"{what:<70} {seconds:>9.3f} {seconds / plan_time:>8.2f}")
    print(
        f"answer: goal {answer.goal}, max loss {answer.max_loss}, base unit {from_cents(answer.unit_cents)}: "
        f"{100 * answer.probability:.2f}%, loss limit {100 * answer.loss_limit_chance:.2f}%"
    )
    print("mean spins and the answer agree with plain solves" if agree else "DISAGREE with plain solves")
    return 0 if agree else 1


if __name__ == "__main__":
    sys.exit(main())
