"""The simulated chase's ladder as chances: what one cycle, from step 0 to its first win, can do.

Inside a cycle every step's win chance is fixed by its rung, so the chance of getting to a step,
of winning there, and the spins played before a given step are the same whatever the balance.
Only how many steps the loss limit lets a balance play (its reach, 1 to 36) differs.
"""

import numpy as np

from ..rules import LADDER, POCKETS, STEPS

__all__ = ["COVERED", "CREDIT", "MOST_NET", "NET", "REACH", "SPINS_WITHIN", "STEPS", "WINS_BY_NET", "WIN_AT"]

COVERED = np.array([covered for covered, _ in LADDER], dtype=np.int64)
CREDIT = np.array([credit for _, credit in LADDER], dtype=np.int64)
# Base units a win at step s leaves over the cycle's start: its credit less the s + 1 stakes.
NET = CREDIT - np.arange(1, STEPS + 1)
MOST_NET = int(NET.max())

_miss = (POCKETS - COVERED) / POCKETS
# REACH[s]: chance that a cycle misses its first s spins (REACH[36]: all of them).
REACH = np.concatenate(([1.0], np.cumprod(_miss)))
# WIN_AT[s]: chance that a cycle's first win comes at step s.
WIN_AT = REACH[:STEPS] * COVERED / POCKETS
# SPINS_WITHIN[n]: expected spins of a cycle that may play at most its first n steps.
SPINS_WITHIN = np.concatenate(([0.0], np.cumsum(REACH[:STEPS])))


def _wins_by_net() -> np.ndarray:
    """WINS_BY_NET[n, j]: chance that a cycle allowed n steps ends in a win that nets j base units."""
    table = np.zeros((STEPS + 1, MOST_NET + 1))
    for steps in range(1, STEPS + 1):
        np.add.at(table[steps], NET[:steps], WIN_AT[:steps])
    return table


WINS_BY_NET = _wins_by_net()
