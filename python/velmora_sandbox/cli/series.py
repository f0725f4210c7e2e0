"""`play --chases N`: a series of chases at the sandbox table, held against the exact forecast."""

import json
import sys

from ..exact import ExactSkipped
from ..files.numbered import SeriesFiles
from ..files.writing import json_bytes
from ..runs.saving import save_series
from ..runs.series import heading, ledger_lines, play_series, series_forecasts, series_lines
from ..runs.series_table import chase_player
from ..runs.settings import ChaseSettings
from . import common, exit_status
from .progress import ProgressBar


def series_command(parser, args, profile) -> int:
    settings = ChaseSettings(
        profile, args.number, args.base_unit, args.balance, args.goal, args.max_loss, common.chosen_seed(args)
    )
    show = common.shown(args)
    # The heading first: the forecast of a long series takes a while, and is shown working.
    show(heading(settings, args.chases, args.reset))
    forecasting = ProgressBar(1)
    forecasting.working(f"working out the exact forecast of {args.chases:,} chases")
    try:
        first_forecast, exact = series_forecasts(settings, chases=args.chases, reset=args.reset)
    except ExactSkipped as skipped:
        common.say(
            f"nothing was played: the exact forecast was skipped ({skipped}), so the series would "
            "have nothing to be held against"
        )
        return exit_status.NOT_STARTED
    finally:
        forecasting.close()
    # Loaded before the claim: from the claim on, the work that drops it when interrupted
    # follows at once.
    play_one = chase_player(common.velmora(), settings)
    placeholder = json_bytes({"seed": settings.seed, "playing": True})
    files, claiming = common.claimed(parser, args.out, lambda: SeriesFiles.claim(args.out, placeholder))

    def play():
        return played_series(play_one, settings, args, forecasts={settings.balance: first_forecast}, exact=exact)

    unsaved = []

    def save(report):
        for line in series_lines(report) + ledger_lines(report):
            show(line)
        return report, save_series(report, files, unsaved, page=common.page_wanted(args))

    saved, interrupted, status = common.run_then_save(
        play, save, what="series", files=files.every_file, claiming=claiming
    )
    files.release()  # saved whole or dropped: the next run into the folder may look at them
    if status is not None:
        return status
    report, document = saved
    if report.interrupted or interrupted:
        if args.json:
            print(json.dumps(document, indent=2))  # the chases played, as saved
        common.say(
            f"interrupted after {len(report.played):,} of {report.chases:,} chases; {files.series} and its "
            "files keep the chases played"
        )
        return exit_status.INTERRUPTED
    if args.json:
        print(json.dumps(document, indent=2))
    else:
        for line in saved_lines(document["files"]):
            show(line)
    sys.stdout.flush()
    if args.open:
        common.open_page(document["files"]["page"])
    return common.finish(unsaved, report.agrees)


def played_series(play_one, settings, args, **forecasts):
    """The series played, a progress bar stepping with every chase."""
    progress = ProgressBar(args.chases, unit="chases")
    try:
        series = play_series(
            play_one,
            settings,
            chases=args.chases,
            reset=args.reset,
            on_chase=lambda series: progress.step(f"chase {len(series.played)}: {series.played[-1].verdict}"),
            **forecasts,
        )
    finally:
        progress.close()
    if series.interrupted and not series.played:
        raise KeyboardInterrupt  # nothing finished, so nothing to keep
    return series


def saved_lines(saved: dict) -> list[str]:
    """Where each of the series' files went (`saved`: the document's `files`)."""
    return [
        f"Series: {saved['series'] or 'not saved'} (settings, summary and every chase)",
        f"Chases: {saved['chases'] or 'not saved'} (each chase's seed: `play --seed` with its start balance "
        "plays it again)",
        f"Chart: {saved['chart'] or 'not saved'}",
        f"Page: {saved['page'] or 'not saved'} (the bankroll inside its exact band)",
    ]
