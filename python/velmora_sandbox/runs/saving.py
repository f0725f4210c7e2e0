"""Claiming and saving the player's files, one way for every command: a chase, a plan, a series.

A command claims its numbered files with `claim`, which holds Ctrl-C from before the claim and
hands the hold on, so that the claim and the work that drops it when interrupted follow one
another with no gap between. Once the work is done, its files are saved here, each whole or
noted as unsaved, and the run's own document last: it names the files that were saved.

What only a plan or a series draws is imported by its own step: a chase loads no exact solver.

A run killed at any moment leaves the folder for the next command to put right before it claims
its own files (`repair`): each document whose writer is gone and that never said how it ended is
finished or marked interrupted, so that every record row has its run row and document and no
placeholder outlives its command. A chase's document says, before its record is stored, what is
to follow (`journal_run`); a killed chase's record is then finished from there.
"""

import contextlib
import json
from pathlib import Path

from ..charts.balance import draw_balance_history
from ..charts.style import ChartFrame
from ..files.interrupts import InterruptHold, held_interrupts
from ..files.unsaved import save_or_note
from ..files.writing import json_bytes, remove_leftovers, write_replacing, writer_alive
from ..money import show_amount, show_cents
from ..table.records import append_record, append_row, csv_bytes, csv_line, read_records

# The states of a document that has not said how its run ended.
PLAYING, STORING, INTERRUPTED = "playing", "storing", "interrupted"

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


def claim(folder, take):
    """`take()`'s files in `folder`, once what killed runs left there is put right, and the
    Ctrl-C hold started before the claim, which the caller releases once the work that cleans up
    after an interrupt is under way. A claim that fails releases it."""
    hold = InterruptHold()
    hold.start()
    try:
        repair(folder)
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
    row = run_row(report)
    row[-1] = report.record_row

    def append():
        report.runs_row = append_row(files.runs, RUN_COLUMNS, row)

    save_or_note(report.unsaved, "run's row in", files.runs, append)
    report.saved = save_or_note(
        report.unsaved, "run", files.run, lambda: write_replacing(files.run, json_bytes(report.document()))
    )


def run_row(report) -> list:
    """A chase's row of `runs.csv`; its last item, the record's row, is None until it is known."""
    settings = report.settings
    return [
        report.files.number,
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
        None,
    ]


def journal_run(report) -> None:
    """The chase's document, as its record is about to be stored, says what is to follow: the
    record's line, the run's row and the finished document, which the next command finishes from
    if this one is killed before it can. A journal that cannot be written costs only that."""
    document = report.document()
    document["files"]["chart"] = str(report.files.chart)  # where it will be, if it is drawn
    pending = {"record": list(report.host.record), "runs_row": run_row(report), "document": document}
    journal = {**document, "verdict": None, "stop_reason": STORING, "pending": pending}
    journal["stop_explanation"] = "the chase has ended and its record is being stored"
    with contextlib.suppress(OSError):
        write_replacing(report.files.run, json_bytes(journal))


def repair(folder) -> None:
    """Puts right what runs killed in `folder` left: see the module's docstring."""
    folder = Path(folder)
    if not folder.is_dir():
        return
    with held_interrupts():  # a repair is whole or not begun
        remove_leftovers(folder)
        for path in sorted(folder.glob("run-[0-9][0-9][0-9][0-9].json")):
            _repair_run(path)
        for prefix in ("plan", "series", "budget", "compare"):
            for path in sorted(folder.glob(f"{prefix}-[0-9][0-9][0-9][0-9].json")):
                _repair_placeholder(path)


def _read(path: Path) -> dict | None:
    try:
        document = json.loads(path.read_text(encoding="utf-8"))
    except (OSError, ValueError):
        return None
    return document if isinstance(document, dict) else None


def _repair_run(path: Path) -> None:
    document = _read(path)
    if document is None or document.get("verdict") is not None or writer_alive(path):
        return
    state = document.get("stop_reason")
    if not document:
        # An empty claim of an earlier version, from a start that was refused.
        with contextlib.suppress(OSError):
            path.unlink()
    elif state == STORING and isinstance(document.get("pending"), dict):
        _finish_stored(path, document["pending"])
    elif state == PLAYING:
        stem = path.stem
        saved = sorted(str(other) for other in path.parent.rglob(f"{stem}-*"))
        document.update(
            stop_reason=INTERRUPTED,
            stop_explanation="the command was stopped before the chase ended; saved: "
            + (", ".join(Path(name).name for name in saved) or "nothing"),
            saved=saved,
        )
        with contextlib.suppress(OSError):
            write_replacing(path, json_bytes(document))


def _finish_stored(path: Path, pending: dict) -> None:
    """A chase killed while it stored its outcome: its record row (stored now if it was not),
    its row of runs.csv (likewise) and its document."""
    folder = path.parent
    records, runs = folder / "records.csv", folder / "runs.csv"
    line = csv_line(pending["record"])
    # Read as bytes: a CSV row ends in CRLF, which reading as text would turn into a bare LF.
    lines = records.read_bytes().decode("utf-8").splitlines(keepends=True)[1:] if records.exists() else []
    listed = _rows(runs)
    number = pending["runs_row"][0]
    taken = {row.get("record_row") for row in listed}
    record_row = next(
        (index for index, text in enumerate(lines, start=1) if text == line and str(index) not in taken), None
    )
    try:
        if record_row is None:
            record_row = append_record(records, pending["record"])
        runs_row = next((index for index, row in enumerate(listed, start=1) if row.get("run") == str(number)), None)
        if runs_row is None:
            runs_row = append_row(runs, RUN_COLUMNS, [*pending["runs_row"][:-1], record_row])
        document = pending["document"]
        files = document["files"]
        files.update(record_row=record_row, runs_row=runs_row)
        # The files it names are those the killed command got to write.
        mails = sorted((folder / "outbox").glob(f"{path.stem}-*.eml"))
        files["mail"] = str(mails[0]) if mails else None
        for key in ("chart", "balance_history"):
            if files.get(key) and not Path(files[key]).exists():
                files[key] = None
        write_replacing(path, json_bytes(document))
    except OSError:
        pass  # the next command tries again


def _rows(path: Path) -> list[dict]:
    return read_records(path) if path.exists() else []


def _repair_placeholder(path: Path) -> None:
    """A plan, a series or a search whose command was killed before it saved its document: its document
    says only that it was under way, so it and whatever of its files were drawn are removed."""
    document = _read(path)
    under_way = ("planning", "playing", "searching", "comparing")
    if document is None or not any(document.get(state) for state in under_way) or writer_alive(path):
        return
    for other in [*path.parent.glob(f"{path.stem}-*"), *path.parent.glob(f"{path.stem}.*")]:
        if other != path:
            with contextlib.suppress(OSError):
                other.unlink()
    with contextlib.suppress(OSError):
        path.unlink()


def save_plan(report, files, document, course=None, *, page: bool = True) -> None:
    """A plan's charts, the charts of `course` (a `runs.course.PlanCourse`) among them, its
    playbook and, with `page`, its page, then `plan-NNNN.json` holding `document(report)`, which
    names them."""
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
    unit = report.played_unit
    played = None if unit is None else report.played_forecast(unit)
    if played is not None:
        amounts = (report.balance, report.goal, report.max_loss)
        frame = ChartFrame.of_chase(report.profile.currency, *amounts, (final_heading(unit, *amounts),))

        def draw_final():
            draw_final_balances(played, files.final_balances, base_unit=unit, frame=frame)

        if save_or_note(report.unsaved, "chart", files.final_balances, draw_final):
            report.final_path = files.final_balances
    plays = report.plays
    if plays is not None and plays.best is not None:
        from .playbook import PLAYBOOK_COLUMNS, playbook, playbook_rows

        rows = playbook_rows(playbook(plays.best, report.balance), show_cents)
        book = csv_bytes(PLAYBOOK_COLUMNS, rows)
        if save_or_note(report.unsaved, "playbook", files.playbook, lambda: write_replacing(files.playbook, book)):
            report.playbook_path = files.playbook
    if course is not None and course.course is not None:
        report.course_paths = _save_course(report, files, course)
    if page:
        from .pages import plan_page_bytes

        def write_page():
            write_replacing(files.page, plan_page_bytes(report, document(report)))

        report.page_path = files.page if save_or_note(report.unsaved, "page", files.page, write_page) else None
    if not save_or_note(
        report.unsaved, "plan", files.plan, lambda: write_replacing(files.plan, json_bytes(document(report)))
    ):
        report.plan_path = None
        _drop_placeholder(files.plan)


def _save_course(report, files, planned) -> tuple:
    """The course's two charts, each path or None when it could not be saved."""
    from ..charts.course import course_heading, draw_done_by_spin, draw_down_at_least

    amounts = (report.balance, report.goal, report.max_loss)
    frame = ChartFrame.of_chase(report.profile.currency, *amounts, (course_heading(planned.base_unit, *amounts),))
    spins, dips = files.done_by_spin, files.down_at_least
    drawn_spins = save_or_note(
        report.unsaved, "chart", spins, lambda: draw_done_by_spin(planned.course, spins, planned.seconds_a_spin, frame)
    )
    drawn_dips = save_or_note(report.unsaved, "chart", dips, lambda: draw_down_at_least(planned.course, dips, frame))
    return (spins if drawn_spins else None, dips if drawn_dips else None)


def save_series(report, files, unsaved: list, *, page: bool = True) -> dict:
    """A series' chart, `series-NNNN.csv` and, with `page`, its page, then `series-NNNN.json`,
    which names them; returns the document as `--json` prints it."""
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
    paged = False
    if page:
        from .pages import series_page_bytes

        def write_page():
            write_replacing(files.page, series_page_bytes(report, document, files.number))

        paged = save_or_note(unsaved, "page", files.page, write_page)
    document["files"] = {
        "series": str(files.series),
        "chases": str(files.chases) if listed else None,
        "chart": str(files.chart) if charted else None,
        "page": str(files.page) if paged else None,
    }
    document["unsaved"] = list(unsaved)
    if not save_or_note(unsaved, "series", files.series, lambda: write_replacing(files.series, json_bytes(document))):
        _drop_placeholder(files.series)
        document["files"]["series"] = None
    # What --json prints also names the document itself when it could not be saved.
    document["unsaved"] = list(unsaved)
    return document


def _drop_placeholder(path: Path) -> None:
    """A document that could not be saved leaves no placeholder saying its command is under way;
    the files that were saved keep its number."""
    with contextlib.suppress(OSError):
        path.unlink()


def save_budget(report, files) -> None:
    """A backwards search's heat map, then `budget-NNNN.json`, which names it."""
    from ..charts.heatmap import draw_heat_map
    from .budget import budget_document

    report.number, report.document_path = files.number, files.budget
    if report.chosen is not None and save_or_note(
        report.unsaved, "chart", files.heat_map, lambda: draw_heat_map(report, files.heat_map)
    ):
        report.heat_map_path = files.heat_map
    if not save_or_note(
        report.unsaved,
        "budget",
        files.budget,
        lambda: write_replacing(files.budget, json_bytes(budget_document(report))),
    ):
        report.document_path = None
        _drop_placeholder(files.budget)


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
        _drop_placeholder(files.comparison)
