"""A seeded simulation of the real strategy at the sandbox table, chase after chase, keeping what
the course solver forecasts: the spins, the table time and the lowest balance held between spins.

Nothing is saved: the host keeps the strategy's records in memory instead of writing them.
"""

import random

from velmora_sandbox.table.host import SandboxHost
from velmora_sandbox.table.strategy import play_strategy


class _KeptHost(SandboxHost):
    def save_balance(self, values):
        self.saved_lists.append(list(values))

    def save_data(self, row):
        self.record = list(row)

    def _send(self, kind, message):
        pass


def simulate_course(velmora, profile, base_unit, balance, goal, max_loss, chases, seed):
    """Per chase: (spins, table seconds, lowest balance held, final balance)."""
    seeds = random.Random(seed)
    played = []
    for _ in range(chases):
        host = _KeptHost(profile, bankroll=balance, seed=seeds.getrandbits(32), echo=lambda line: None)
        began = host.clock.time()
        play_strategy(
            velmora,
            host,
            velmora.Stavorn,
            number=17,
            base_unit=base_unit,
            balance=balance,
            goal=goal,
            max_loss=max_loss,
        )
        spins, balances = host.saved_lists[-2:]
        played.append((spins[-1], host.clock.time() - began, min(balances), balances[-1]))
    return played
