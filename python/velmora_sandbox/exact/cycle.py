"""The simulated chase's ladder as chances: what one cycle, from step 0 to its first win, can do.

Inside a cycle every step's win chance is fixed by its rung, so the chance of getting to a step,
of winning there, and the spins played before a given step are the same whatever the balance.
Only how many steps the loss limit lets a balance play (its reach, 1 to 36) differs.

The chances depend on the wheel only through its count of pockets: a double-zero wheel's 00 is
one more pocket that every rung misses. `ladder(pockets)` works them out for any wheel; the
module's own names are the single-zero wheel's.
"""

import functools
from dataclasses import dataclass

import numpy as np

from ..rules import LADDER, POCKETS, STEPS

__all__ = [
    "COVERED",
    "CREDIT",
    "MOST_NET",
    "NET",
    "REACH",
    "SPINS_WITHIN",
    "STEPS",
    "WINS_BY_NET",
    "WIN_AT",
    "Ladder",
    "ladder",
]

COVERED = np.array([covered for covered, _ in LADDER], dtype=np.int64)
CREDIT = np.array([credit for _, credit in LADDER], dtype=np.int64)
# Base units a win at step s leaves over the cycle's start: its credit less the s + 1 stakes.
NET = CREDIT - np.arange(1, STEPS + 1)
MOST_NET = int(NET.max())


@dataclass(frozen=True, eq=False)
class Ladder:
    """The chances of one cycle on a wheel of `pockets` pockets."""

    pockets: int
    reach: np.ndarray  # reach[s]: chance that a cycle misses its first s spins (reach[36]: all)
    win_at: np.ndarray  # win_at[s]: chance that a cycle's first win comes at step s
    spins_within: np.ndarray  # spins_within[n]: expected spins of a cycle allowed its first n steps
    wins_by_net: np.ndarray  # [n, j]: chance that a cycle allowed n steps ends in a win netting j units


@functools.lru_cache(maxsize=4)
def ladder(pockets: int) -> Ladder:
    miss = (pockets - COVERED) / pockets
    reach = np.concatenate(([1.0], np.cumprod(miss)))
    win_at = reach[:STEPS] * COVERED / pockets
    spins_within = np.concatenate(([0.0], np.cumsum(reach[:STEPS])))
    wins_by_net = np.zeros((STEPS + 1, MOST_NET + 1))
    for steps in range(1, STEPS + 1):
        np.add.at(wins_by_net[steps], NET[:steps], win_at[:steps])
    for table in (reach, win_at, spins_within, wins_by_net):
        table.flags.writeable = False
    return Ladder(pockets, reach, win_at, spins_within, wins_by_net)


_SINGLE_ZERO = ladder(POCKETS)
REACH = _SINGLE_ZERO.reach
WIN_AT = _SINGLE_ZERO.win_at
SPINS_WITHIN = _SINGLE_ZERO.spins_within
WINS_BY_NET = _SINGLE_ZERO.wins_by_net
