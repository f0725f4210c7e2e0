"""`play --chases N`: a series of chases at the sandbox table, held against the exact forecast."""

import json
import sys

from ..charts.series import draw_series
from ..exact import ExactSkipped
from ..exact.live import live_forecast
from ..exact.series import band_points, series_forecast
from ..files.interrupts import InterruptHold
from ..files.numbered import OutputFolderError, SeriesFiles
from ..files.unsaved import save_or_note
from ..files.writing import json_bytes, write_replacing
from ..money import show_amount
from ..runs.series import CHASE_COLUMNS, chase_rows, play_series, series_document, series_lines
from ..runs.series_table import chase_player
from ..runs.settings import ChaseSettings
from ..table.records import csv_bytes
from . import common, exit_status
from .progress import ProgressBar


def series_command(parser, args, profile) -> int:
    seed = common.chosen_seed(args)
    settings = ChaseSettings(profile, args.number, args.base_unit, args.balance, args.goal, args.max_loss, seed)
    half_back = profile.half_back_on_zero
    try:
        first_forecast = live_forecast(
            args.base_unit, args.balance, args.goal, args.max_loss, half_back_table=half_back
        )
        exact = series_forecast(
            args.base_unit,
            args.balance,
            args.goal,
            args.max_loss,
            chases=args.chases,
            reset=args.reset,
            half_back_table=half_back,
            bands_at=band_points(args.chases),
        )
    except ExactSkipped as skipped:
        common.say(
            f"nothing was played: the exact forecast was skipped ({skipped}), so the series would "
            "have nothing to be held against"
        )
        return exit_status.NOT_STARTED
    # Loaded before the claim: from the claim on, the work that drops it when interrupted
    # follows at once.
    strategy = common.velmora()
    play_one = chase_player(
        strategy, profile, number=args.number, base_unit=args.base_unit, goal=args.goal, max_loss=args.max_loss
    )
    claiming = InterruptHold()  # released by run_then_save, which drops the claim if a Ctrl-C came
    claiming.start()
    try:
        files = SeriesFiles.claim(args.out, json_bytes({"seed": seed, "playing": True}))
    except OutputFolderError as error:
        claiming.release()
        parser.error(f"argument --out: {error}")
    show = common.shown(args)
    starts = "each from the same balance" if args.reset else "each from the balance the last left"

    def play():
        show(
            f"Velmora series at {profile.casino}, table {profile.table} ({profile.currency}): "
            f"{args.chases} chases, lucky number {args.number}, base unit "
            f"{show_amount(args.base_unit)}, balance {show_amount(args.balance)}, goal "
            f"{show_amount(args.goal)}, max loss {show_amount(args.max_loss)}, {starts}, seed {seed}"
        )
        progress = ProgressBar(args.chases, unit="chases")
        try:
            series = play_series(
                play_one,
                chases=args.chases,
                reset=args.reset,
                base_unit=args.base_unit,
                balance=args.balance,
                goal=args.goal,
                max_loss=args.max_loss,
                seed=seed,
                on_chase=lambda series: progress.step(f"chase {len(series.played)}: {series.played[-1].verdict}"),
                forecasts={args.balance: first_forecast},
                half_back=half_back,
                exact=exact,
            )
        finally:
            progress.close()
        if series.interrupted and not series.played:
            raise KeyboardInterrupt  # nothing finished, so nothing to keep
        return series

    unsaved = []

    def save(report):
        lines = series_lines(report)
        if not report.agrees:
            lines.append(
                "Ledger check: the table's ledger DISAGREES with the strategy's final balance "
                "in chases "
                + ", ".join(str(index) for index, chase in enumerate(report.played, start=1) if not chase.agrees)
            )
        for line in lines:
            show(line)
        charted = save_or_note(
            unsaved, "chart", files.chart, lambda: draw_series(report, files.chart, currency=profile.currency)
        )
        chases = csv_bytes(CHASE_COLUMNS, chase_rows(report))
        listed = save_or_note(unsaved, "chases", files.chases, lambda: write_replacing(files.chases, chases))
        document = series_document(report, settings.as_dict())
        document["files"] = {
            "series": str(files.series),
            "chases": str(files.chases) if listed else None,
            "chart": str(files.chart) if charted else None,
        }
        document["unsaved"] = list(unsaved)
        save_or_note(unsaved, "series", files.series, lambda: write_replacing(files.series, json_bytes(document)))
        # What --json prints also names the document itself when it could not be saved.
        document["unsaved"] = list(unsaved)
        return report, document

    saved, interrupted, status = common.run_then_save(
        play, save, what="series", files=(files.chart, files.chases, files.series), claiming=claiming
    )
    if status is not None:
        return status
    report, document = saved
    if report.interrupted or interrupted:
        common.say(
            f"interrupted after {len(report.played)} of {report.chases} chases; {files.series} and its "
            "files keep the chases played"
        )
        return exit_status.INTERRUPTED
    if args.json:
        print(json.dumps(document, indent=2))
    else:
        show(f"Series: {files.series} (settings, summary and every chase)")
        saved_files = document["files"]
        show(
            f"Chases: {saved_files['chases'] or 'not saved'} (each chase's seed: `play --seed` with its start "
            "balance plays it again)"
        )
        show(f"Chart: {saved_files['chart'] or 'not saved'}")
    sys.stdout.flush()
    return common.finish(unsaved, report.agrees)
