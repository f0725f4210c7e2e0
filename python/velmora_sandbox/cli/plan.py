"""`plan`: the strategy's choice of a base unit beside the estimate and exact chance of each
candidate, shown, saved as JSON and drawn.

Nothing computed is lost: the output folder is proven writable before anything is planned, the
results are shown before the charts are drawn, and a file that cannot be saved is one line on
standard error rather than the end of the command.
"""

import contextlib
import io
import json
import sys

from ..files.numbered import PlanFiles
from ..files.writing import json_bytes
from ..money import show_amount
from ..rules import RUNS_PER_ESTIMATE
from ..runs.course import course_document, course_lines, plan_course
from ..runs.live_chances import live_document, live_lines
from ..runs.plan import choice_lines, comparison_lines, document, heading, plan_base_unit, plan_steps, table_lines
from ..runs.saving import save_plan
from ..runs.series import planned_series
from ..runs.settings import PlanSettings, amounts_refusal
from ..runs.verdict import verdict_lines
from ..table.profiles import find_profile
from . import common, exit_status
from .progress import ProgressBar


def run(parser, args) -> int:
    if args.reset and args.series is None:
        parser.error("argument --reset: only with --series")
    refused = amounts_refusal(args.balance, args.max_loss)
    if refused:
        parser.error(refused)
    return plan_command(parser, args, find_profile(args.table))


def plan_command(parser, args, profile) -> int:
    settings = plan_settings(args, profile)
    # Loaded before the claim: from the claim on, the work that drops it when interrupted
    # follows at once.
    strategy = common.velmora()
    placeholder = json_bytes({"seed": settings.seed, "planning": True})
    files, claiming = common.claimed(parser, args.out, lambda: PlanFiles.claim(args.out, placeholder))
    show = common.shown(args)
    # The search prints a progress line of its own; in JSON mode stdout carries the document only.
    module_output = contextlib.redirect_stdout(io.StringIO()) if args.json else contextlib.nullcontext()

    def plan():
        show(heading(settings))
        progress = ProgressBar(plan_steps(settings))
        try:
            with module_output:
                return plan_base_unit(strategy, settings, progress)
        finally:
            progress.close()

    extra = {}

    def full_document(report):
        return {**document(report), **extra}

    def save(report):
        course = show_plan(report, args, show, extra)
        save_plan(report, files, full_document, course, page=common.page_wanted(args))
        return report

    report, interrupted, status = common.run_then_save(
        plan, save, what="plan", files=files.every_file, claiming=claiming
    )
    files.release()  # saved whole or dropped: the next run into the folder may look at them
    if status is not None:
        return status
    if interrupted:
        common.say(f"interrupted: the plan was made, and its files are saved whole; {files.plan} has it")
        return exit_status.INTERRUPTED
    if args.json:
        print(json.dumps(full_document(report), indent=2))
    else:
        for line in saved_lines(report):
            show(line)
    sys.stdout.flush()
    if args.open:
        common.open_page(report.page_path)
    return common.finish(report.unsaved, report.consistent)


def plan_settings(args, profile) -> PlanSettings:
    return PlanSettings(
        profile,
        args.balance,
        args.goal,
        args.max_loss,
        tuple(args.base_units if args.base_units is not None else profile.base_units),
        common.chosen_seed(args),
        args.stake_unit,
        args.sweep,
        args.risk_level,
    )


def show_plan(report, args, show, extra: dict):
    """Shows the plan, each part as soon as it is worked out (before any chart is drawn), and
    puts what only the document holds into `extra`; returns the course of the chase it plays."""
    profile = report.profile

    def show_all(lines):
        for line in lines:
            show(line)

    show_all(verdict_lines(report.verdict, report))
    show(f"Seed {report.seed}; each estimate is the share of {RUNS_PER_ESTIMATE} simulated chases that reach the goal")
    show_all(table_lines(report) + choice_lines(report) + comparison_lines(report))
    course = plan_course(report, series=args.series, reset=args.reset)
    show_all(course_lines(course))
    extra["course"] = course_document(course)
    if report.live:
        extra["live_chase"] = live_document(report.live)
    show_all(live_lines(report.live, profile.table, profile.currency))
    if args.series is not None:
        forecasting = ProgressBar(1)
        forecasting.working(f"forecasting {args.series:,} chases in a row")
        try:
            lines, extra["series_forecast"] = planned_series(report, chases=args.series, reset=args.reset)
        finally:
            forecasting.close()
        show_all(lines)
    return course


def saved_lines(report) -> list[str]:
    """Where each of the plan's files went."""
    lines = [f"Plan: {report.plan_path or 'not saved'}", f"Chart: {report.chart_path or 'not saved'}"]
    unit = report.played_unit
    if unit is not None and report.played_forecast(unit) is not None:
        lines.append(
            f"Final balances: {report.final_path or 'not saved'} (how a chase with base "
            f"unit {show_amount(unit, grouped=True)} ends)"
        )
    for what, path in zip(("Done by spin n", "Down at least x"), report.course_paths or ()):
        lines.append(f"{what}: {path or 'not saved'}")
    if report.sweep_shown and not report.sweep.empty:
        lines.append(f"Every base unit: {report.sweep_path or 'not saved'}")
    if report.plays is not None and report.plays.best is not None:
        lines.append(
            f"Playbook: {report.playbook_path or 'not saved'} (the best play's bet at every balance it reaches)"
        )
    lines.append(f"Page: {report.page_path or 'not saved'} (move the goal, the loss limit and the base unit)")
    return lines
