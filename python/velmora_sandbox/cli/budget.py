"""`budget`: planning backwards, from a balance and the player's constraints to the goals, loss
limits and base units that meet them; shown, saved as JSON and drawn as a heat map."""

import json
import sys

from ..exact.frontier import Constraints
from ..files.numbered import BudgetFiles
from ..files.writing import json_bytes
from ..runs.budget import (
    DEFAULT_GOAL_SHARES,
    DEFAULT_LOSS_SHARES,
    BudgetSettings,
    budget_lines,
    default_amounts,
    heading,
    search_budget,
)
from ..runs.saving import save_budget
from ..table.profiles import find_profile
from . import common, exit_status


def run(parser, args) -> int:
    settings = BudgetSettings(
        find_profile(args.table),
        args.balance,
        Constraints(args.at_least, args.at_most_loss, args.most_cost, args.most_spins),
        tuple(args.goals) if args.goals else default_amounts(args.balance, DEFAULT_GOAL_SHARES),
        tuple(args.max_losses) if args.max_losses else default_amounts(args.balance, DEFAULT_LOSS_SHARES),
        tuple(args.base_units) if args.base_units else None,
    )
    too_large = [loss for loss in settings.max_losses if loss > settings.balance]
    if too_large:
        parser.error(f"argument --max-losses: each must be at most the balance, not {too_large[0]}")
    placeholder = json_bytes({"searching": True})
    files, claiming = common.claimed(parser, args.out, lambda: BudgetFiles.claim(args.out, placeholder))
    show = common.shown(args)

    def search():
        show(heading(settings))
        return search_budget(settings)

    def save(report):
        for line in budget_lines(report):
            show(line)
        save_budget(report, files)
        return report

    report, interrupted, status = common.run_then_save(
        search, save, what="search", files=(files.heat_map, files.budget), claiming=claiming
    )
    files.release()  # saved whole or dropped: the next run into the folder may look at them
    if status is not None:
        return status
    if interrupted:
        common.say(f"interrupted: the search was made, and its files are saved whole; {files.budget} has it")
        return exit_status.INTERRUPTED
    if args.json:
        from ..runs.budget import budget_document

        print(json.dumps(budget_document(report), indent=2))
    else:
        show(f"Budget: {report.document_path or 'not saved'}")
        if report.chosen is not None:
            show(f"Heat map: {report.heat_map_path or 'not saved'}")
    sys.stdout.flush()
    return common.finish(report.unsaved, True)
