"""The chases of a series, each played with the real `Velmora_Strategy` at a sandbox table.

A series of thousands of chases keeps what the strategy stores (its record, balance lists and
mail) in memory for the chase's own checks, and leaves one record of the whole series instead
of thousands of runs' files; any chase plays again, with its files, by `play --seed`.
"""

from ..table.graph import make_stavorn
from ..table.host import SandboxHost
from ..table.strategy import play_strategy
from .settings import ChaseSettings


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


def chase_player(velmora, settings: ChaseSettings):
    """`play_one(start, seed)` for `play_series`: one silent chase of `settings` from `start`."""
    graph = make_stavorn(None)  # never drawn: the series plays without the live window
    number, base_unit, goal, max_loss = settings.number, settings.base_unit, settings.goal, settings.max_loss

    def play_one(start, seed):
        host = _KeepingHost(settings.profile, bankroll=start, seed=seed, echo=lambda line: None)
        record = play_strategy(
            velmora, host, graph, number=number, base_unit=base_unit, balance=start, goal=goal, max_loss=max_loss
        )
        initial, final, verdict = record[4], record[6], record[7]
        return final, verdict, len(host.ledger.settlements), host.ledger.agrees_with(initial, final)

    return play_one
