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

from ..charts.final import draw_final_balances
from ..charts.plan import draw_plan
from ..charts.sweep import draw_sweep
from ..files.interrupts import InterruptHold
from ..files.numbered import OutputFolderError, PlanFiles
from ..files.unsaved import save_or_note
from ..files.writing import json_bytes, write_replacing
from ..money import show_amount
from ..rules import RUNS_PER_ESTIMATE
from ..runs.live_chances import live_chances, live_document, live_lines
from ..runs.plan import (
    choice_lines,
    comparison_lines,
    document,
    heading,
    plan_base_unit,
    plan_steps,
    table_lines,
)
from ..table.profiles import find_profile
from . import common, exit_status
from .progress import ProgressBar


def run(parser, args) -> int:
    if args.reset and args.series is None:
        parser.error("argument --reset: only with --series")
    return plan_command(parser, args, find_profile(args.table))


def plan_command(parser, args, profile) -> int:
    seed = common.chosen_seed(args)
    base_units = args.base_units if args.base_units is not None else profile.base_units
    # Loaded before the claim: from the claim on, the work that drops it when interrupted
    # follows at once.
    strategy = common.velmora()
    claiming = InterruptHold()  # released by run_then_save, which drops the claim if a Ctrl-C came
    claiming.start()
    try:
        files = PlanFiles.claim(args.out, json_bytes({"seed": seed, "planning": True}))
    except OutputFolderError as error:
        claiming.release()
        parser.error(f"argument --out: {error}")
    show = common.shown(args)
    # The search prints a progress line of its own; in JSON mode stdout carries the document only.
    module_output = contextlib.redirect_stdout(io.StringIO()) if args.json else contextlib.nullcontext()

    def plan():
        show(heading(profile, args.balance, args.goal, args.max_loss, base_units))
        progress = ProgressBar(plan_steps(base_units, args.balance, args.goal, args.max_loss))
        try:
            with module_output:
                return plan_base_unit(
                    strategy,
                    profile,
                    balance=args.balance,
                    goal=args.goal,
                    max_loss=args.max_loss,
                    base_units=base_units,
                    seed=seed,
                    progress=progress,
                    stake_unit=args.stake_unit,
                    sweep_shown=args.sweep,
                )
        finally:
            progress.close()

    extra = {}

    def save(report):
        report.number, report.plan_path = files.number, files.plan
        show(
            f"Seed {report.seed}; each estimate is the share of {RUNS_PER_ESTIMATE} simulated chases that reach the goal"
        )
        for line in table_lines(report) + choice_lines(report) + comparison_lines(report):
            show(line)
        live = live_chances(report)
        if live:
            extra["live_chase"] = live_document(live)
        for line in live_lines(live, profile.table, profile.currency):
            show(line)
        if args.series is not None:
            for line in series_plan(args, profile, report, extra):
                show(line)
        if save_or_note(report.unsaved, "chart", files.chart, lambda: draw_plan(report, files.chart)):
            report.chart_path = files.chart
        if report.sweep_shown and not report.sweep.empty:
            sweep_chart = files.every_base_unit
            if save_or_note(report.unsaved, "chart", sweep_chart, lambda: draw_sweep(report, sweep_chart)):
                report.sweep_path = sweep_chart
        chosen = report.chosen_candidate
        if chosen is not None and chosen.forecast is not None:

            def draw_final():
                draw_final_balances(
                    chosen.forecast,
                    files.final_balances,
                    base_unit=chosen.base_unit,
                    balance=report.balance,
                    goal=report.goal,
                    max_loss=report.max_loss,
                    currency=profile.currency,
                )

            if save_or_note(report.unsaved, "chart", files.final_balances, draw_final):
                report.final_path = files.final_balances
        if not save_or_note(
            report.unsaved, "plan", files.plan, lambda: write_replacing(files.plan, json_bytes(full_document(report)))
        ):
            report.plan_path = None
        return report

    def full_document(report):
        return {**document(report), **extra}

    report, interrupted, status = common.run_then_save(
        plan,
        save,
        what="plan",
        files=(files.chart, files.final_balances, files.every_base_unit, files.plan),
        claiming=claiming,
    )
    if status is not None:
        return status
    if interrupted:
        common.say(f"interrupted: the plan was made, and its files are saved whole; {files.plan} has it")
        return exit_status.INTERRUPTED
    chosen = report.chosen_candidate
    if args.json:
        print(json.dumps(full_document(report), indent=2))
    else:
        show(f"Plan: {report.plan_path or 'not saved'}")
        show(f"Chart: {report.chart_path or 'not saved'}")
        if chosen is not None and chosen.forecast is not None:
            show(
                f"Final balances: {report.final_path or 'not saved'} (how a chase with base "
                f"unit {show_amount(chosen.base_unit)} ends)"
            )
        if report.sweep_shown and not report.sweep.empty:
            show(f"Every base unit: {report.sweep_path or 'not saved'}")
    sys.stdout.flush()
    return common.finish(report.unsaved, report.consistent)


def series_plan(args, profile, report, extra: dict) -> list[str]:
    """`plan --series N`: the exact forecast of N chases with the chosen base unit, none played."""
    from ..exact import ExactSkipped
    from ..exact.series import series_forecast
    from ..runs.series import exact_document, forecast_lines

    if report.tie_break:
        extra["series_forecast"] = None
        return ["Series forecast: none, the strategy's search chose no base unit"]
    try:
        exact = series_forecast(
            report.chosen,
            args.balance,
            args.goal,
            args.max_loss,
            chases=args.series,
            reset=args.reset,
            half_back_table=profile.half_back_on_zero,
        )
    except ExactSkipped as skipped:
        extra["series_forecast"] = {"skipped": str(skipped)}
        return [f"Series forecast: skipped, {skipped}"]
    extra["series_forecast"] = {"base_unit": report.chosen, **exact_document(exact)}
    return forecast_lines(exact, report.chosen, args.balance, profile.currency, profile.half_back_on_zero)
