"""`play`: one chase at the sandbox table, from checked options to what the player sees and keeps
(`play --chases N` is `series.py`).

Nothing computed is lost: the output folder is proven writable before anything is played, the
results are shown before the chart is drawn, and a file that cannot be saved is one line on
standard error rather than the end of the command.
"""

import json

from ..files.interrupts import held_interrupts
from ..runs.chase import claim_run, play_chase, summary_lines
from ..runs.settings import ChaseSettings, chase_refusal
from ..table.profiles import find_profile
from . import common, exit_status


def run(parser, args) -> int:
    profile = find_profile(args.table)
    refused = chase_refusal(profile, args.base_unit, args.balance, args.max_loss)
    if refused:
        parser.error(refused)
    if args.reset and args.chases is None:
        parser.error("argument --reset: only with --chases")
    if args.chases is None and (args.page or args.open):
        parser.error(f"argument {'--open' if args.open else '--page'}: only with --chases (a series has a page)")
    if args.chases is not None and args.live_stats:
        parser.error("argument --live-stats: not with --chases; play one of its chases again by its seed to watch it")
    if args.chases is not None:
        with held_interrupts():
            from .series import series_command  # the exact solver, which a single chase has no use for

        return series_command(parser, args, profile)
    return play_command(parser, args, profile)


def play_command(parser, args, profile) -> int:
    settings = ChaseSettings(
        profile,
        args.number,
        args.base_unit,
        args.balance,
        args.goal,
        args.max_loss,
        common.chosen_seed(args),
        args.live_stats,
        args.light_checks,
    )
    strategy = common.velmora()
    files, claiming = common.claimed(parser, args.out, lambda: claim_run(args.out, settings))
    try:
        report = play_chase(strategy, settings, files=files, echo=common.shown(args), claiming=claiming)
    except KeyboardInterrupt:
        common.say(f"interrupted: the chase did not finish; {files.run} keeps its settings and seed")
        return exit_status.INTERRUPTED
    except Exception as error:
        common.say(f"the chase failed: {type(error).__name__}: {error} ({files.run} keeps its settings and seed)")
        return exit_status.FAILED
    if report.interrupted:
        common.say(f"interrupted: the chase had ended, and its files are saved whole; {files.run} has its outcome")
        return exit_status.INTERRUPTED
    if args.json:
        print(json.dumps(report.document(), indent=2))
    else:
        for line in summary_lines(report):
            print(line)
    return common.finish(report.unsaved, report.agrees)
