"""The exact solve for a base unit finer than a cent (0.125, 0.015), over the balances in cents.

Rounding after every stake and every win then depends on the balance's own digits, so each cycle is
played out for every balance of a range at once (numpy, each rounding exactly Python's), and a late
win may land a cent or more below its cycle's start: balances then reach one another. The chance of
passing through each balance (its visits) solves one sparse system over the balances reachable from
the start, (I - P^T) visits = [start], with P[i, j] the chance that a cycle from i wins its way to j.
In ascending order of balance the system is triangular but for the few entries of those lower
landings, so it is factored in that order, and the fill stays close to the diagonal.

Which balances are reachable is found on a range around the start that grows, doubling, for as long
as some reachable balance wins its way out of it.
"""

import numpy as np
from hundredths import round_hundredths
from scipy.sparse import csr_matrix, identity
from scipy.sparse.csgraph import breadth_first_order, connected_components
from scipy.sparse.linalg import splu

from velmora_sandbox.exact.chase import Allowance, Chase
from velmora_sandbox.exact.cycle import CREDIT, MOST_NET, REACH, SPINS_WITHIN, STEPS, WIN_AT
from velmora_sandbox.exact.outcome import Forecast, settle

CHUNK = 8192  # balances played out at once


def play_cycles(chase: Chase, cents: np.ndarray):
    """For cycle-start balances `cents`: how many steps each plays (0 where the chase is over),
    where it ends without a win (cents), and where a win at each step lands (cents, n x 36)."""
    base_unit, bet, floor, target = chase.base_unit, chase.bet, chase.floor, chase.target
    balance = cents / 100
    alive = np.ones(cents.size, dtype=bool)
    steps = np.zeros(cents.size, dtype=np.int8)
    ends = cents.copy()
    lands = np.empty((cents.size, STEPS), dtype=np.int64)
    for step in range(STEPS):
        alive &= (balance - bet >= floor) & (balance < target)
        staked = round_hundredths(balance - base_unit)
        balance = staked / 100
        lands[:, step] = round_hundredths(balance + int(CREDIT[step]) * base_unit)
        steps += alive
        np.copyto(ends, staked, where=alive)
    return steps, ends, lands


class _Range:
    """Every cent from `low` to `high`, each as a cycle-start balance, played out."""

    def __init__(self, chase: Chase, low: int, high: int, allowance: Allowance):
        self.low, self.size = low, high - low + 1
        steps, ends, froms, tos, chances = [], [], [], [], []
        self.escapes = np.zeros(self.size, dtype=bool)  # wins its way out of the range
        for first in range(0, self.size, CHUNK):
            cents = np.arange(low + first, min(high + 1, low + first + CHUNK), dtype=np.int64)
            played, ended, lands = play_cycles(chase, cents)
            won = np.arange(STEPS) < played[:, None]
            lands -= low
            inside = (lands >= 0) & (lands < self.size)
            self.escapes[first : first + cents.size] = (won & ~inside).any(axis=1)
            row, step = np.nonzero(won & inside)
            froms.append((row + first).astype(np.int32))
            tos.append(lands[row, step].astype(np.int32))
            chances.append(WIN_AT[step])
            steps.append(played)
            ends.append(ended)
            allowance.advance(first + cents.size, self.size)
        self.steps = np.concatenate(steps)
        self.ends = np.concatenate(ends)
        # The wins inside the range, one entry per cycle-start balance and step.
        self.froms, self.tos = np.concatenate(froms), np.concatenate(tos)
        self.chances = np.concatenate(chances)

    def reached_from(self, start: int) -> np.ndarray:
        self.graph = _by_rows(self.froms, self.tos, self.chances, self.size)
        return np.sort(breadth_first_order(self.graph, start - self.low, directed=True, return_predecessors=False))


def _by_rows(froms, tos, chances, size: int) -> csr_matrix:
    """The size x size matrix of `chances` at (froms, tos), whose entries come row by row."""
    starts = np.zeros(size + 1, dtype=np.int64)
    np.cumsum(np.bincount(froms, minlength=size), out=starts[1:])
    return csr_matrix((chances, tos, starts), shape=(size, size))


def _range_around(chase: Chase, allowance: Allowance) -> tuple[_Range, np.ndarray]:
    """The range that holds every balance reachable from the start, and those balances."""
    unit = chase.base_unit * 100
    start = chase.start_cents
    lowest = int(np.floor((chase.floor + chase.bet) * 100)) - 2  # below it nothing plays
    high = int(np.ceil(chase.target * 100 + MOST_NET * unit)) + STEPS  # above any win's landing
    # Rounding can walk a chase well below its start: look four times as far down as up at once.
    low = max(lowest, start - 4 * (high - start))
    while True:
        size = high - low + 1
        allowance.budget.admit(size, fine=True)
        played = _Range(chase, low, high, allowance)
        reached = played.reached_from(start)
        leaving = reached[played.escapes[reached]]
        if leaving.size == 0:
            return played, reached
        # Wins land at most a few units up, or a few cents down, from where their cycle starts.
        low = max(lowest, low - 2 * (high - low)) if leaving.min() < size // 2 else low
        high = high + 2 * (high - low) if leaving.max() >= size // 2 else high


def solve_sparse(chase: Chase, allowance: Allowance) -> Forecast:
    """The chase of `chase`, whose start plays and whose base unit is finer than a cent."""
    played, reached = _range_around(chase, allowance)
    _, groups = connected_components(played.graph, directed=True, connection="strong")
    together = int(np.bincount(groups)[groups[reached]].max())

    # The balances that play are those from the loss limit's up to the goal's, one block of the
    # range; the system is solved over all of it, which leaves the unreachable ones at 0 exactly.
    first, end = np.flatnonzero(played.steps > 0)[[0, -1]] + (0, 1)
    size = end - first
    inside = (played.tos >= first) & (played.tos < end)
    within = _by_rows(played.froms[inside] - first, played.tos[inside] - first, played.chances[inside], size)
    # (I - P^T), in ascending order. Column i holds 1 - P[i, i] and the chances of leaving i, so
    # it needs no pivot, and taking none keeps the fill near the diagonal.
    system = (identity(size, format="csc") - within.T).tocsc()
    given = np.zeros(size)
    given[chase.start_cents - played.low - first] = 1.0
    visits = splu(system, permc_spec="NATURAL", diag_pivot_thresh=0.0).solve(given)
    allowance.done(played.size)

    over = ~inside
    landed = np.bincount(
        played.tos[over], weights=played.chances[over] * visits[played.froms[over] - first], minlength=played.size
    )
    landed_cents = np.flatnonzero(landed) + played.low
    landed = landed[landed > 0]
    at_goal = landed_cents / 100 >= chase.target
    steps = played.steps[first:end]
    unwon = visits * REACH[steps]
    full = steps == STEPS
    return settle(
        chase,
        goal=float(landed[at_goal].sum()),
        loss_limit=float(unwon[~full].sum() + landed[~at_goal].sum()),
        misses=float(unwon[full].sum()),
        spins=float(visits @ SPINS_WITHIN[steps]),
        cents=np.concatenate((played.ends[first:end], landed_cents)),
        chances=np.concatenate((unwon, landed)),
        balances=reached.size,
        together=together,
    )
