"""The chases of a series, each played with the real `Velmora_Strategy` at a sandbox table.

A series of thousands of chases keeps what the strategy stores (its record, balance lists and
mail) in memory for the chase's own checks, and leaves one record of the whole series instead
of thousands of runs' files; any chase plays again, with its files, by `play --seed`.
"""

from .graph import make_stavorn
from .host import SandboxHost
from .play import HOST_VERSION, PLAYER_ADDRESS
from .strategy_module import hosted
from .tables import TableProfile


class _KeepingHost(SandboxHost):
    """Settles every spin like the sandbox host, and keeps to itself what it would print, write
    or mail."""

    def _landed(self, spin, pocket):
        self.ledger.settle(pocket)

    def save_balance(self, values):
        self.saved_lists.append(list(values))

    def save_data(self, row):
        self.record = list(row)

    def send_email(self, *args, **kwargs):
        self.mail_path = "result"

    def send_special_email(self, *args, **kwargs):
        self.mail_path = "36-misses"


def chase_player(velmora, profile: TableProfile, *, number, base_unit, goal, max_loss):
    """`play_one(start, seed)` for `play_series`: one silent chase from `start`."""
    graph = make_stavorn(None)  # never drawn: the series plays without the live window

    def play_one(start, seed):
        host = _KeepingHost(profile, bankroll=start, seed=seed, echo=lambda line: None)
        with hosted(velmora, host.module(), graph, host.clock):
            velmora.Velmora_Strategy(
                profile.casino,
                profile.table,
                profile.currency,
                base_unit,
                start,
                goal,
                max_loss,
                number,
                PLAYER_ADDRESS,
                HOST_VERSION,
                False,
            )
        if host.record is None:
            raise RuntimeError("the strategy returned without storing its record")
        initial, final, verdict = host.record[4], host.record[6], host.record[7]
        agrees = host.ledger.on_table == 0 and host.ledger.net == round((final - initial) * 100)
        return final, verdict, len(host.ledger.settlements), agrees

    return play_one
