"""One live chase of the strategy at a sandbox table, checked against the table's ledger."""
import secrets
from dataclasses import dataclass
from pathlib import Path

from .graph import BalanceChart, make_stavorn
from .host import SPIN_HEADER, SandboxHost
from .money import show_cents, show_signed_cents
from .records import read_lists
from .strategy_module import hosted
from .tables import TableProfile

PLAYER_ADDRESS = "player@example.org"
HOST_VERSION = "velmora-sandbox"


@dataclass
class ChaseReport:
    host: SandboxHost
    verdict: str
    duration: object
    initial_balance: object
    final_balance: object
    record_path: Path
    record_row: int
    balance_path: Path
    mail_path: Path | None
    chart_path: Path | None
    seed: int
    graph: object  # the graph module the strategy was given; its `windows` are the ones it opened

    @property
    def ledger_net_cents(self) -> int:
        return self.host.ledger.net

    @property
    def strategy_net_cents(self) -> int:
        return round((self.final_balance - self.initial_balance) * 100)

    @property
    def agrees(self) -> bool:
        return self.host.ledger.on_table == 0 and self.ledger_net_cents == self.strategy_net_cents

    def ledger_lines(self) -> list[str]:
        strategy = (f"strategy {self.final_balance} - {self.initial_balance} = "
                    f"{show_signed_cents(self.strategy_net_cents)}")
        table = f"table ledger net {show_signed_cents(self.ledger_net_cents)}"
        if self.agrees:
            return [f"Ledger check: {table}, {strategy}: they agree"]
        lines = [f"Ledger check: {table}, {strategy}: they DISAGREE"]
        if self.host.ledger.on_table:
            lines.append(f"  chips never settled: {show_cents(self.host.ledger.on_table)}")
        if self.host.first_divergence is not None:
            spin, said, table_cents = self.host.first_divergence
            lines.append(f"  first difference before spin {spin}: strategy balance {said}, "
                         f"table balance {show_cents(table_cents)}")
        return lines


def play_chase(velmora, profile: TableProfile, *, number, base_unit, balance, goal, max_loss,
               out_dir, seed=None, live_stats=False, echo=print, light_checks=0,
               chart=True) -> ChaseReport:
    """Plays one chase of `Velmora_Strategy`; the strategy reports through the host's records.

    The balance history is drawn even when the strategy opens no live window, unless `chart` is
    false (drawing costs more than a whole simulated chase).
    """
    if seed is None:
        seed = secrets.randbits(32)
    host = SandboxHost(profile, bankroll=balance, seed=seed, out_dir=out_dir, echo=echo,
                       light_checks=light_checks)
    chart_path = host.files.chart
    stavorn = make_stavorn(chart_path, live=bool(live_stats), goal_line=round(balance + goal, 2),
                           loss_line=round(balance - max_loss, 2))
    echo(f"Velmora at {profile.casino}, table {profile.table} ({profile.currency}): lucky number "
         f"{number}, base unit {base_unit}, balance {balance}, goal {goal}, max loss {max_loss}, "
         f"seed {seed}")
    echo(SPIN_HEADER)
    with hosted(velmora, host.module(), stavorn, host.clock):
        velmora.Velmora_Strategy(profile.casino, profile.table, profile.currency, base_unit, balance,
                                 goal, max_loss, number, PLAYER_ADDRESS, HOST_VERSION,
                                 bool(live_stats))
    if host.record is None:
        raise RuntimeError("the strategy returned without storing its record")
    date, casino, name, unit, initial, target, final, verdict, duration = host.record

    if chart and not stavorn.windows:
        # Without live statistics the strategy opens no window; draw its history all the same.
        spins, balances = read_lists(host.files.balance)[-2:]
        drawing = BalanceChart("Balance history", name, None, initial, path=chart_path,
                               goal_line=stavorn.goal_line, loss_line=stavorn.loss_line)
        drawing.update_graph(name, spins, balances, 0)
        drawing.run()
    return ChaseReport(host=host, verdict=verdict, duration=duration, initial_balance=initial,
                       final_balance=final, record_path=host.files.records,
                       record_row=host.record_row, balance_path=host.files.balance,
                       mail_path=host.mail_path,
                       chart_path=chart_path if chart_path.exists() else None, seed=seed,
                       graph=stavorn)


def summary_lines(report: ChaseReport) -> list[str]:
    mail = str(report.mail_path) if report.mail_path else "no mail was sent"
    return [
        f"Verdict: {report.verdict}",
        f"Final balance: {report.final_balance} (started at {report.initial_balance})",
        f"Duration: {report.duration} of table time",
        f"Record: {report.record_path} (row {report.record_row})",
        f"Balance history: {report.balance_path}",
        f"Mail: {mail}",
        f"Chart: {report.chart_path or 'not drawn'}",
        *report.ledger_lines(),
    ]
