"""The two commands, from checked options to what the player sees and keeps.

Nothing computed is lost: the output folder is proven writable before anything is played, the
results are shown before the chart is drawn, and a file that cannot be saved is one line on
standard error rather than the end of the command.
"""

import contextlib
import io
import json
import secrets
import sys

from . import cli, exit_status
from .cli import say
from .final_chart import draw_final_balances
from .money import show_amount
from .outputs import OutputFolderError, PlanFiles
from .plan import choice_lines, document, heading, plan_base_unit, plan_steps, table_lines
from .plan_chart import draw_plan
from .play import claim_run, play_chase, summary_lines
from .progress import ProgressBar
from .safe_files import json_bytes, write_replacing
from .settings import ChaseSettings


def finish(unsaved, checks_agree: bool) -> int:
    for problem in unsaved:
        say(problem)
    if unsaved or not checks_agree:
        return exit_status.CHECK_OR_SAVE_FAILED
    return exit_status.OK


def play_command(parser, args, profile) -> int:
    seed = args.seed if args.seed is not None else secrets.randbits(32)
    settings = ChaseSettings(
        profile,
        args.number,
        args.base_unit,
        args.balance,
        args.goal,
        args.max_loss,
        seed,
        args.live_stats,
        args.light_checks,
    )
    strategy = cli.velmora()
    try:
        files = claim_run(args.out, settings)
    except OutputFolderError as error:
        parser.error(f"argument --out: {error}")
    echo = (lambda line: None) if args.json else print
    try:
        report = play_chase(
            strategy,
            profile,
            number=args.number,
            base_unit=args.base_unit,
            balance=args.balance,
            goal=args.goal,
            max_loss=args.max_loss,
            seed=seed,
            files=files,
            live_stats=args.live_stats,
            echo=echo,
            light_checks=args.light_checks,
        )
    except KeyboardInterrupt:
        say(f"interrupted: the chase did not finish; {files.run} keeps its settings and seed")
        return exit_status.INTERRUPTED
    except Exception as error:
        say(f"the chase failed: {type(error).__name__}: {error} ({files.run} keeps its settings and seed)")
        return exit_status.FAILED
    if args.json:
        print(json.dumps(report.document(), indent=2))
    else:
        for line in summary_lines(report):
            print(line)
    return finish(report.unsaved, report.agrees)


def plan_command(parser, args, profile) -> int:
    seed = args.seed if args.seed is not None else secrets.randbits(32)
    base_units = args.base_units if args.base_units is not None else profile.base_units
    # Loaded before the claim: from the claim on, the work that drops it when interrupted
    # follows at once.
    strategy = cli.velmora()
    try:
        files = PlanFiles.claim(args.out, json_bytes({"seed": seed, "planning": True}))
    except OutputFolderError as error:
        parser.error(f"argument --out: {error}")
    show = (lambda line: None) if args.json else print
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
                )
        finally:
            progress.close()

    def save(report):
        report.number, report.plan_path = files.number, files.plan
        show(f"Seed {report.seed}; each estimate is the share of 10000 simulated chases that reach the goal")
        for line in table_lines(report) + choice_lines(report):
            show(line)
        try:
            draw_plan(report, files.chart)
            report.chart_path = files.chart
        except OSError as error:
            report.unsaved.append(f"could not save the chart {files.chart}: {error.strerror or error}")
        chosen = report.chosen_candidate
        if chosen is not None and chosen.forecast is not None:
            try:
                draw_final_balances(
                    chosen.forecast,
                    files.final_balances,
                    base_unit=chosen.base_unit,
                    balance=report.balance,
                    goal=report.goal,
                    max_loss=report.max_loss,
                    currency=profile.currency,
                )
                report.final_path = files.final_balances
            except OSError as error:
                report.unsaved.append(f"could not save the chart {files.final_balances}: {error.strerror or error}")
        try:
            write_replacing(files.plan, json_bytes(document(report)))
        except OSError as error:
            report.plan_path = None
            report.unsaved.append(f"could not save the plan {files.plan}: {error.strerror or error}")
        return report

    report, status = run_unsaved(plan, save, what="plan", files=(files.chart, files.final_balances, files.plan))
    if status is not None:
        return status
    chosen = report.chosen_candidate
    if args.json:
        print(json.dumps(document(report), indent=2))
    else:
        show(f"Plan: {report.plan_path or 'not saved'}")
        show(f"Chart: {report.chart_path or 'not saved'}")
        if chosen is not None and chosen.forecast is not None:
            show(
                f"Final balances: {report.final_path or 'not saved'} (how a chase with base "
                f"unit {show_amount(chosen.base_unit)} ends)"
            )
    sys.stdout.flush()
    return finish(report.unsaved, report.consistent)


def run_unsaved(work, save, *, what, files):
    """Runs the work behind a plan or a series, then `save(result)`, which shows it and writes
    its files, the claimed document last.

    Until `save` is done, an interrupt or a failure of the work removes whatever of `files` is
    there, the claimed document among them (a half-done plan or series has nothing worth
    keeping), and says so in one line. Returns what `save` returns and None, or None and the
    status.
    """
    try:
        try:
            result = work()
        except Exception as error:
            return None, _abandon(files, exit_status.FAILED, f"the {what} failed: {type(error).__name__}: {error}")
        return save(result), None
    except KeyboardInterrupt:
        return None, _abandon(
            files, exit_status.INTERRUPTED, f"interrupted: the {what} did not finish and nothing was saved"
        )


def _abandon(files, status, message):
    for path in files:
        with contextlib.suppress(OSError):
            path.unlink()
    say(message)
    return status
