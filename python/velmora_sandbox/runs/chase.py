"""One live chase of the strategy at a sandbox table, checked against the table's ledger.

Every run leaves its settings and outcome beside its files (`run-NNNN.json` and a row of
`runs.csv`), so that a run can be told apart and played again from its seed.
"""

import contextlib
from dataclasses import dataclass, field
from pathlib import Path

from ..charts.balance import draw_balance_history
from ..charts.style import ChartFrame
from ..files.interrupts import InterruptHold, held_interrupts
from ..files.numbered import RunFiles
from ..files.writing import json_bytes, write_replacing
from ..money import show_amount, show_cents, show_signed_cents
from ..table.graph import make_stavorn
from ..table.host import SPIN_HEADER, SandboxHost
from ..table.ledger import net_cents
from ..table.strategy import play_strategy
from . import saving
from .settings import ChaseSettings
from .stop import Stop, why_it_stopped

INTERRUPTED, FAILED, PLAYING = "interrupted", "failed", "playing"


@dataclass
class ChaseReport:
    settings: ChaseSettings
    files: RunFiles
    host: SandboxHost
    verdict: str
    stop: Stop
    spins: int
    duration: object
    initial_balance: object
    final_balance: object
    graph: object  # the graph module the strategy was given; its `windows` are the ones it opened
    frame: ChartFrame  # the chase's chart: its currency, start, goal and loss lines
    chart_path: Path | None = None
    runs_row: int | None = None
    unsaved: list = field(default_factory=list)
    interrupted: bool = False  # by a Ctrl-C held until the run's files were all written
    saved: bool = False  # whether run-NNNN.json holds the outcome (else its settings and seed only)

    @property
    def seed(self) -> int:
        return self.settings.seed

    @property
    def record_path(self) -> Path:
        return self.files.records

    @property
    def record_row(self) -> int | None:
        return self.host.record_row

    @property
    def balance_path(self) -> Path:
        return self.files.balance

    @property
    def mail_path(self) -> Path | None:
        return self.host.mail_path

    @property
    def ledger_net_cents(self) -> int:
        return self.host.ledger.net

    @property
    def strategy_net_cents(self) -> int:
        return net_cents(self.initial_balance, self.final_balance)

    @property
    def agrees(self) -> bool:
        return self.host.ledger.agrees_with(self.initial_balance, self.final_balance)

    def ledger_lines(self) -> list[str]:
        strategy = (
            f"strategy {show_amount(self.final_balance, grouped=True)} - "
            f"{show_amount(self.initial_balance, grouped=True)} = "
            f"{show_signed_cents(self.strategy_net_cents, grouped=True)}"
        )
        table = f"table ledger net {show_signed_cents(self.ledger_net_cents, grouped=True)}"
        if self.agrees:
            return [f"Ledger check: {table}, {strategy}: they agree"]
        lines = [f"Ledger check: {table}, {strategy}: they DISAGREE"]
        if self.host.ledger.on_table:
            lines.append(f"  chips never settled: {show_cents(self.host.ledger.on_table, grouped=True)}")
        if self.host.first_divergence is not None:
            spin, said, table_cents = self.host.first_divergence
            lines.append(
                f"  first difference before spin {spin}: strategy balance {said}, "
                f"table balance {show_cents(table_cents, grouped=True)}"
            )
        return lines

    def document(self) -> dict:
        """The run as saved in `run-NNNN.json` and printed by `play --json`."""
        return {
            "run": self.files.number,
            **self.settings.as_dict(),
            "verdict": self.verdict,
            "stop_reason": self.stop.code,
            "stop_explanation": self.stop.explanation,
            "spins": self.spins,
            "final_balance": self.final_balance,
            "duration": self.duration,
            "ledger": {
                "table_net": self.ledger_net_cents / 100,
                "strategy_net": self.strategy_net_cents / 100,
                "agree": self.agrees,
            },
            "replay": self.settings.replay_command(),
            "spin_list": list(self.host.spin_list),
            "files": {
                "run": str(self.files.run),
                "runs": str(self.files.runs),
                "runs_row": self.runs_row,
                "records": str(self.files.records),
                "record_row": self.record_row,
                "balance_history": str(self.files.balance) if self.files.balance.exists() else None,
                "mail": str(self.mail_path) if self.mail_path else None,
                "chart": str(self.chart_path) if self.chart_path else None,
            },
            "unsaved": list(self.unsaved),
        }


def unfinished_document(
    settings: ChaseSettings, number: int, state: str, explanation: str, spins: int = 0, saved=()
) -> dict:
    """A run that has not ended, or never will: `saved` lists the files of it that exist."""
    return {
        "run": number,
        **settings.as_dict(),
        "verdict": None,
        "stop_reason": state,
        "stop_explanation": explanation,
        "spins": spins,
        "replay": settings.replay_command(),
        "saved": [str(path) for path in saved],
        "unsaved": [],
    }


def claim_run(out_dir, settings: ChaseSettings) -> RunFiles:
    """Takes the next run number in `out_dir`, its document saying the chase is being played;
    raises OutputFolderError when the folder is unusable (and then takes no number)."""

    def placeholder(number: int) -> bytes:
        explanation = "the chase has not ended yet, or the command was stopped before it could say"
        return json_bytes(unfinished_document(settings, number, PLAYING, explanation))

    return RunFiles.claim(out_dir, placeholder)


def _note_unfinished(files, settings, spins: int, error: BaseException) -> None:
    saved = [path for path in files.of_the_run() if path.exists()]
    if isinstance(error, KeyboardInterrupt):
        stored = ", ".join(path.name for path in saved) if saved else "nothing"
        state, explanation = INTERRUPTED, f"interrupted (Ctrl-C) after {spins} spins; saved: {stored}"
    else:
        state, explanation = FAILED, f"{type(error).__name__}: {error}"
    document = unfinished_document(settings, files.number, state, explanation, spins, saved)
    with held_interrupts(), contextlib.suppress(OSError):
        write_replacing(files.run, json_bytes(document))
    files.release()


def play_chase(
    velmora,
    settings: ChaseSettings,
    *,
    out_dir=None,
    files: RunFiles | None = None,
    echo=print,
    chart=True,
    claiming: InterruptHold | None = None,
) -> ChaseReport:
    """Plays one chase of `Velmora_Strategy`; the strategy reports through the host's records.
    The run's files are `files`, claimed by the caller with `saving.claim` (which handed it the
    hold `claiming`), or else claimed here in `out_dir`.

    The balance history is drawn even when the strategy opens no live window, unless `chart` is
    false (drawing costs more than a whole simulated chase).

    A Ctrl-C before the strategy stores anything leaves the run marked interrupted in its
    `run-NNNN.json` and raises KeyboardInterrupt. From the strategy's first stored file on,
    Ctrl-C is held until the run's last file is written: the run is then whole, and the report
    says it was `interrupted`.
    """
    if files is None:
        files, claiming = saving.claim(out_dir, lambda: claim_run(out_dir, settings))
    claiming = claiming or InterruptHold()
    host = stavorn = None
    profile, balance = settings.profile, settings.balance
    try:
        if claiming.release():
            raise KeyboardInterrupt
        host = SandboxHost(
            profile,
            bankroll=balance,
            seed=settings.seed,
            files=files,
            echo=echo,
            light_checks=settings.light_checks,
            # Before the record goes into records.csv, the run's document says what is to follow,
            # so that the next run into the folder can finish what a killed one began.
            before_record=lambda: saving.journal_run(_finish(host, settings, files, stavorn, frame)),
            mail_footer=[
                f"Sandbox run {files.number}: lucky number {settings.number}, max loss "
                f"{show_amount(settings.max_loss, grouped=True)}, seed {settings.seed}.",
                f"Its settings, to play it again: {files.run.name}",
            ],
        )
        frame = ChartFrame(
            profile.currency,
            round(balance, 2),
            goal_line=round(balance + settings.goal, 2),
            loss_line=round(balance - settings.max_loss, 2),
        )
        stavorn = make_stavorn(
            files.chart,
            draw=draw_balance_history,
            live=settings.live_stats,
            frame=frame.titled(settings.heading(), "playing"),
        )
        echo(
            f"Velmora at {profile.casino}, table {profile.table} ({profile.currency}): lucky "
            f"number {settings.number}, base unit {show_amount(settings.base_unit, grouped=True)}, balance "
            f"{show_amount(balance, grouped=True)}, goal {show_amount(settings.goal, grouped=True)}, max loss "
            f"{show_amount(settings.max_loss, grouped=True)}, seed {settings.seed}"
        )
        echo(SPIN_HEADER)
        play_strategy(
            velmora,
            host,
            stavorn,
            number=settings.number,
            base_unit=settings.base_unit,
            balance=balance,
            goal=settings.goal,
            max_loss=settings.max_loss,
            live_stats=settings.live_stats,
        )
    except BaseException as error:
        spins = len(host.ledger.settlements) if host else 0
        if settings.live_stats and stavorn is not None:
            _redraw_live(
                stavorn,
                settings,
                f"interrupted after {spins:,} spins" if isinstance(error, KeyboardInterrupt) else "failed",
            )
        _note_unfinished(files, settings, spins, error)
        if host is not None:
            host.storing.release()
        raise
    try:
        report = _finish(host, settings, files, stavorn, frame)
        saving.save_run(report, chart=chart)
    finally:
        interrupted = host.storing.release()
        files.release()
    report.interrupted = interrupted
    return report


def _redraw_live(stavorn, settings: ChaseSettings, state: str) -> None:
    """The live chart drawn once more as the chase stopped, so that the picture kept matches the
    run's document rather than the last redraw of the live window."""
    # Best effort: a picture that fails here must not hide why the chase stopped.
    with held_interrupts(), contextlib.suppress(Exception):
        for window in stavorn.windows:
            if window.drawn:
                window.frame = window.frame.titled(settings.heading(), state)
                window.run()


def _finish(host, settings, files, stavorn, frame) -> ChaseReport:
    """The chase's report, from what the strategy stored."""
    date, casino, name, unit, initial, target, final, verdict, duration = host.record
    spins = len(host.ledger.settlements)
    stop = why_it_stopped(
        spins=spins,
        misses_in_a_row=host.ledger.misses_in_a_row,
        initial=initial,
        final=final,
        goal=target,
        max_loss=round(settings.max_loss, 2),
        base_unit=settings.base_unit,
        straight_up_max=settings.profile.straight_up_max,
    )
    return ChaseReport(
        settings,
        files,
        host,
        verdict,
        stop,
        spins,
        duration,
        initial,
        final,
        stavorn,
        frame,
        unsaved=list(host.unsaved),
    )


def summary_lines(report: ChaseReport) -> list[str]:
    record = f"{report.record_path} (row {report.record_row})" if report.record_row else "not saved"
    runs = f"row {report.runs_row} of {report.files.runs}" if report.runs_row else f"no row in {report.files.runs}"
    history = report.balance_path if report.balance_path.exists() else "not saved"
    return [
        f"Verdict: {report.verdict}",
        f"Stopped: {report.stop.explanation}",
        f"Final balance: {show_amount(report.final_balance, grouped=True)} "
        f"(started at {show_amount(report.initial_balance, grouped=True)})",
        f"Spins: {report.spins:,}",
        f"Duration: {report.duration} of table time",
        f"Record: {record}",
        f"Run: {report.files.run} (settings, seed and outcome; {runs})"
        if report.saved
        else f"Run: not saved; {report.files.run} holds the settings and seed only ({runs})",
        f"Balance history: {history}",
        f"Mail: {report.mail_path or 'not saved'}",
        f"Chart: {report.chart_path or 'not saved'}",
        *report.ledger_lines(),
        f"Replay: {report.settings.replay_command()}",
    ]
