"""`play`: one chase at the sandbox table, from checked options to what the player sees and keeps
(`play --chases N` is `series.py`).

Nothing computed is lost: the output folder is proven writable before anything is played, the
results are shown before the chart is drawn, and a file that cannot be saved is one line on
standard error rather than the end of the command.
"""

import json

from ..files.interrupts import held_interrupts
from ..money import show_amount
from ..runs.chase import claim_run, play_chase, summary_lines
from ..runs.settings import ChaseSettings
from ..table.profiles import find_profile, stake_refusal
from . import common, exit_status


def refusal(profile, base_unit, balance, max_loss) -> str | None:
    """Why a chase with these amounts would be meaningless at this table, or None."""
    if profile.double_zero:
        # The module settles a spin by the pocket number the host reads it (0 to 36 on the wheel
        # it was written for); 00 has no number there, and a stand-in would be the sandbox's
        # invention, not the host's.
        return (
            f"argument --table: {profile.table!r} has a double-zero wheel, and the strategy module reads "
            "a pocket as a number from 0 to 36, with none for 00, so its live chase cannot be played "
            f"there faithfully; compare --table {profile.table!r} solves the chase there exactly"
        )
    refused = stake_refusal(profile, base_unit)
    if refused is not None and not refused.above_maximum:
        return f"argument --base-unit: at table {profile.table!r} {refused.chips}"
    if refused is not None:
        return (
            f"argument --base-unit: {show_amount(base_unit)} is above the straight-up maximum "
            f"of {show_amount(profile.straight_up_max)} at table {profile.table!r}, so the "
            "strategy would place no bet"
        )
    if max_loss > balance:
        return (
            f"argument --max-loss: {show_amount(max_loss)} is more than the balance of "
            f"{show_amount(balance)}; the table takes no chips the player does not have"
        )
    return None


def run(parser, args) -> int:
    profile = find_profile(args.table)
    refused = refusal(profile, args.base_unit, args.balance, args.max_loss)
    if refused:
        parser.error(refused)
    if args.reset and args.chases is None:
        parser.error("argument --reset: only with --chases")
    if args.chases is not None and args.live_stats:
        parser.error("argument --live-stats: not with --chases; play one of its chases again by its seed to watch it")
    status = common.check_extra()
    if status is not None:
        return status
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
    files, claiming = common.claimed(parser, lambda: claim_run(args.out, settings))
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
