"""`compare`: every betting system beside Velmora for one balance, goal and loss limit, solved
exactly and ranked, shown, saved as JSON and drawn.

Nothing computed is lost: a refused input (the player's own system among them) is refused before
any file is claimed, the output folder is proven writable before anything is solved, the table
is shown before the chart is drawn, and a file that cannot be saved is one line on standard error.
"""

import json
import sys

from ..exact.chase import ExactSkipped
from ..files.numbered import CompareFiles
from ..files.writing import json_bytes
from ..runs.compare import SYSTEMS, compare_systems, default_unit, document, heading, note_lines, own_rows, table_lines
from ..runs.own_system import SystemRefused, own_system
from ..runs.saving import save_compare
from ..runs.settings import CompareSettings, amounts_refusal
from ..table.profiles import find_profile, stake_refusal
from . import common, exit_status


def run(parser, args) -> int:
    profile = find_profile(args.table)
    refused = amounts_refusal(args.balance, args.max_loss)
    if refused:
        parser.error(refused)
    unit = args.unit if args.unit is not None else default_unit(profile, args.goal, args.max_loss)
    refused = stake_refusal(profile, unit)
    if refused is not None and not refused.above_maximum:
        parser.error(f"argument --unit: at table {profile.table!r} {refused.chips}")
    settings = CompareSettings(
        profile,
        args.balance,
        args.goal,
        args.max_loss,
        unit,
        tuple(args.systems if args.systems is not None else SYSTEMS),
        args.martingale_bets,
        args.paroli_wins,
        tuple(args.line),
        args.flat_on,
        args.stake_unit,
        args.system_file,
    )
    own = None
    if args.system_file is not None:
        try:
            own = own_rows(settings, own_system(args.system_file, profile))
        except (SystemRefused, ExactSkipped) as error:
            parser.error(f"argument --system-file: {args.system_file}: {error}")
    return compare_command(parser, args, settings, own)


def compare_command(parser, args, settings: CompareSettings, own) -> int:
    files, claiming = common.claimed(
        parser, args.out, lambda: CompareFiles.claim(args.out, json_bytes({"comparing": True}))
    )
    show = common.shown(args)

    def work():
        show(heading(settings))
        return compare_systems(settings, own)

    def save(report):
        for line in table_lines(report) + note_lines(report):
            show(line)
        save_compare(report, files, document)
        return report

    report, interrupted, status = common.run_then_save(
        work, save, what="comparison", files=(files.chart, files.comparison), claiming=claiming
    )
    files.release()  # saved whole or dropped: the next run into the folder may look at them
    if status is not None:
        return status
    if interrupted:
        common.say(f"interrupted: the comparison was made, and its files are saved whole; {files.comparison} has it")
        return exit_status.INTERRUPTED
    if args.json:
        print(json.dumps(document(report), indent=2))
    else:
        print(f"Comparison: {report.document_path or 'not saved'}")
        print(f"Chart: {report.chart_path or 'not saved'}")
    sys.stdout.flush()
    # The player's system may stake finer than the best play's unit, and so pass it fairly.
    return common.finish(report.unsaved, not [row for row in report.above_bound if row.key != "own"])
