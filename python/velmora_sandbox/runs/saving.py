"""Claiming and saving the player's files, one way for every command: a chase, a plan, a series.

A command claims its numbered files with `claim`, which holds Ctrl-C from before the claim and
hands the hold on, so that the claim and the work that drops it when interrupted follow one
another with no gap between. Once the work is done, its files are saved here, each whole or
noted as unsaved, and the run's own document last: it names the files that were saved.

What only a plan or a series draws is imported by its own step: a chase loads no exact solver.
"""

from ..charts.balance import draw_balance_history
from ..charts.style import ChartFrame
from ..files.interrupts import InterruptHold
from ..files.unsaved import save_or_note
from ..files.writing import json_bytes, write_replacing
from ..money import show_amount
from ..table.records import append_row, csv_bytes

# The columns of `runs.csv`, one row per finished chase.
RUN_COLUMNS = (
    "run",
    "table",
    "casino",
    "currency",
    "lucky_number",
    "base_unit",
    "balance",
    "goal",
    "max_loss",
    "seed",
    "verdict",
    "stop_reason",
    "spins",
    "final_balance",
    "record_row",
)


def claim(take):
    """`take()`'s files and the Ctrl-C hold started before it, which the caller releases once
    the work that cleans up after an interrupt is under way. A claim that fails releases it."""
    hold = InterruptHold()
    hold.start()
    try:
        files = take()
    except BaseException:
        hold.release()
        raise
    return files, hold


def save_run(report, *, chart: bool) -> None:
    """A finished chase's chart, its row of `runs.csv` and its `run-NNNN.json`. Without `chart`,
    the picture is whatever the live window drew."""
    settings, files, host = report.settings, report.files, report.host
    if chart:
        history_spins, history_balances = host.saved_lists[-2:]

        def draw():
            draw_balance_history(
                files.chart,
                history_spins,
                history_balances,
                label=str(host.record[2]),
                frame=report.frame.titled(settings.heading(), f"{report.verdict}: {report.stop.short}"),
                ending=(report.stop.code, report.stop.short),
            )

        # The final picture replaces whatever the live window drew, or failed to draw.
        drawn = save_or_note(report.unsaved, "chart", files.chart, draw)
    else:
        for window in report.graph.windows:
            report.unsaved += window.unsaved
        drawn = any(window.drawn for window in report.graph.windows)
    report.chart_path = files.chart if drawn else None
    row = [
        files.number,
        settings.profile.table,
        settings.profile.casino,
        settings.profile.currency,
        settings.number,
        show_amount(settings.base_unit),
        show_amount(settings.balance),
        show_amount(settings.goal),
        show_amount(settings.max_loss),
        settings.seed,
        report.verdict,
        report.stop.code,
        report.spins,
        show_amount(report.final_balance),
        report.record_row,
    ]

    def append():
        report.runs_row = append_row(files.runs, RUN_COLUMNS, row)

    save_or_note(report.unsaved, "run's row in", files.runs, append)
    save_or_note(report.unsaved, "run", files.run, lambda: write_replacing(files.run, json_bytes(report.document())))


def save_plan(report, files, document) -> None:
    """A plan's charts, then `plan-NNNN.json` holding `document(report)`, which names them."""
    from ..charts.final import draw_final_balances, final_heading
    from ..charts.plan import draw_plan
    from ..charts.sweep import draw_sweep

    report.number, report.plan_path = files.number, files.plan
    if save_or_note(report.unsaved, "chart", files.chart, lambda: draw_plan(report, files.chart)):
        report.chart_path = files.chart
    if report.sweep_shown and not report.sweep.empty:
        sweep_chart = files.every_base_unit
        if save_or_note(report.unsaved, "chart", sweep_chart, lambda: draw_sweep(report, sweep_chart)):
            report.sweep_path = sweep_chart
    chosen = report.chosen_candidate
    if chosen is not None and chosen.forecast is not None:
        amounts = (report.balance, report.goal, report.max_loss)
        frame = ChartFrame.of_chase(report.profile.currency, *amounts, (final_heading(chosen.base_unit, *amounts),))

        def draw_final():
            draw_final_balances(chosen.forecast, files.final_balances, base_unit=chosen.base_unit, frame=frame)

        if save_or_note(report.unsaved, "chart", files.final_balances, draw_final):
            report.final_path = files.final_balances
    if not save_or_note(
        report.unsaved, "plan", files.plan, lambda: write_replacing(files.plan, json_bytes(document(report)))
    ):
        report.plan_path = None


def save_series(report, files, unsaved: list) -> dict:
    """A series' chart and `series-NNNN.csv`, then `series-NNNN.json`, which names them; returns
    the document as `--json` prints it."""
    from ..charts.series import draw_series
    from .series import CHASE_COLUMNS, chase_rows, series_document

    charted = save_or_note(
        unsaved,
        "chart",
        files.chart,
        lambda: draw_series(report, files.chart, frame=ChartFrame(report.settings.profile.currency, report.balance)),
    )
    chases = csv_bytes(CHASE_COLUMNS, chase_rows(report))
    listed = save_or_note(unsaved, "chases", files.chases, lambda: write_replacing(files.chases, chases))
    document = series_document(report)
    document["files"] = {
        "series": str(files.series),
        "chases": str(files.chases) if listed else None,
        "chart": str(files.chart) if charted else None,
    }
    document["unsaved"] = list(unsaved)
    save_or_note(unsaved, "series", files.series, lambda: write_replacing(files.series, json_bytes(document)))
    # What --json prints also names the document itself when it could not be saved.
    document["unsaved"] = list(unsaved)
    return document


def save_compare(report, files, document) -> None:
    """A comparison's chart, then `compare-NNNN.json` holding `document(report)`, which names it."""
    from ..charts.compare import draw_compare
    from .compare import heading

    report.number, report.document_path = files.number, files.comparison
    settings = report.settings
    frame = ChartFrame.of_chase(
        settings.profile.currency,
        settings.balance,
        settings.goal,
        min(settings.max_loss, settings.balance),
        (heading(settings),),
    )
    if save_or_note(report.unsaved, "chart", files.chart, lambda: draw_compare(report, files.chart, frame=frame)):
        report.chart_path = files.chart
    if not save_or_note(
        report.unsaved,
        "comparison",
        files.comparison,
        lambda: write_replacing(files.comparison, json_bytes(document(report))),
    ):
        report.document_path = None
