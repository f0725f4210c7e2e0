"""The exact solve over balances in cents: a base unit finer than a cent, or any unit at a table
that hands half a stake back on a zero.

How often the chase starts a cycle at each balance (its visits) solves (I - P^T) visits = [start],
with P[i, j] the chance that a cycle from i wins its way to j.

Only the balances the start can reach are ever played out: a breadth-first search from the start
plays the cycles of each new frontier of balances at once, in vectorised batches, and keeps of
each balance only where its wins land, numbered among the reachable balances, and how its cycle
ends unwon. Every other cent of the range costs at most its stake, worked out where a reachable
cycle can stake from it.

Numbered in ascending order of balance the system is banded: a win lands at most 18 units and
some rounding above its cycle's start, and below it only through rounding, a few cents at most.
So it is solved as a band, in blocks of consecutive balances: each block's band is factored with
LAPACK's band LU, and the few entries that couple a block to the next one above it (the wins that
rounding lands a little lower) are carried as extra right-hand sides, a block tridiagonal
elimination. Only the band of one block is held at a time.

Every column of the system holds 1 - P[i, i] on the diagonal and the chances of leaving i to
other cycle starts below it, which add up to less (some cycle always ends the chase), so the
matrix and every block's Schur complement are diagonally dominant by columns: the band LU never
swaps rows and its fill follows the chase's own paths.
"""

from dataclasses import dataclass

import numpy as np
from scipy.linalg import lapack
from scipy.sparse import csc_matrix, csr_matrix
from scipy.sparse.csgraph import breadth_first_order, connected_components
from scipy.sparse.linalg import splu

from .chase import Allowance, Chase
from .cycle import STEPS
from .moves import Cycles, Moves, lattice_stride, play_cycles
from .outcome import Forecast, settle

CHUNK = 4096  # cycle starts played out at once
BLOCK = 2048  # balances per block of the band solve, at least
WIDEST_BAND = 256  # beyond this many balances below the diagonal, one sparse LU instead
SLOW_ROUNDS = 4  # rounds of the search after which small frontiers are widened
SPECULATE = 256  # a frontier smaller than this is widened, at first this far down
DENSE = 0.1  # ... when at least this share of the balances from the lowest seen to the highest are seen


def _moves(chase: Chase, half: bool, allowance: Allowance) -> Moves:
    stride = lattice_stride(chase, half)
    unit = chase.base_unit * 100
    margin = int(np.ceil(unit)) + STEPS  # a stake, and rounding, below the lowest that plays
    low = int(np.floor((chase.floor + chase.bet) * 100)) - margin
    high = int(np.ceil(chase.target * 100 + STEPS * unit)) + STEPS
    start = chase.start_cents
    low = start - -(-(start - low) // stride) * stride
    size = (high - low) // stride + 1
    allowance.budget.admit_span(size)
    return Moves(chase, low, size, stride)


class _Marks:
    """One int32 per lattice index from `low` to the top of the range: -1 where no reachable
    balance is, and, once numbered, the position of each reachable balance that plays. Grown
    downwards, twice as far each time, as the chase reaches lower."""

    def __init__(self, size: int, start: int):
        self.top = size
        self.low = start
        self.marks = np.full(size - start, -1, dtype=np.int32)

    def cover(self, lowest: int) -> None:
        if lowest < self.low:
            below = max(0, min(lowest, self.low - (self.top - self.low)))
            self.marks = np.concatenate((np.full(self.low - below, -1, dtype=np.int32), self.marks))
            self.low = below

    def at(self, indices: np.ndarray) -> np.ndarray:
        return self.marks[indices - self.low]

    def mark(self, indices: np.ndarray, values) -> None:
        self.marks[indices - self.low] = values

    def marked(self) -> np.ndarray:
        """The marked lattice indices, ascending."""
        return (np.flatnonzero(self.marks >= 0) + self.low).astype(np.int32)


def _explore(moves: Moves, half: bool, allowance: Allowance):
    """Plays the cycles of every balance reachable from the start once, frontier by frontier.

    A frontier can stay small for hundreds of rounds: rounding walks some chases down a few cents
    a win, and a long way to the goal takes as many wins at 18 units each. Once the frontiers stay
    small, and the balances seen so far are dense enough that few played would be wasted, each
    round also plays the balances not yet seen in a window around them, twice as wide
    each time; they may not all be reachable, so `speculated` says whether the reachable ones are
    still to be sorted out. Gives the marks of every balance seen, the cycles played, in batches of (cycle starts,
    Cycles), and `speculated`."""
    start = int(moves.index([moves.chase.start_cents])[0])
    marks = _Marks(moves.size, start)
    marks.mark(np.array([start]), 0)
    frontier = np.array([start], dtype=np.int32)
    played, found, done, rounds, depth = [], 1, 0, 0, SPECULATE
    fine = moves.stride == 1
    seen = (start, start)  # the lowest and the highest balance seen
    while frontier.size:
        rounds += 1
        if rounds > SLOW_ROUNDS and frontier.size < SPECULATE and _dense(seen, found):
            widened, depth = _with_window(moves, marks, frontier, depth)
            found += widened.size - frontier.size
            seen = (min(seen[0], int(widened.min())), max(seen[1], int(widened.max())))
            frontier = widened
        following = []
        for first in range(0, frontier.size, CHUNK):
            starts = frontier[first : first + CHUNK]
            cycles = play_cycles(moves, starts, half)
            played.append((starts, cycles))
            landed = cycles.wins[cycles.wins >= 0]
            marks.cover(int(landed.min(initial=start)))
            new = np.unique(landed[marks.at(landed) < 0])
            marks.mark(new, 0)
            found += new.size
            seen = (min(seen[0], int(new.min(initial=seen[0]))), max(seen[1], int(new.max(initial=seen[1]))))
            allowance.budget.admit_reached(found, fine)
            following.append(new[moves.plays(new)])
            done += starts.size
            allowance.advance(done, found)
        frontier = np.concatenate(following)
    return marks, played, rounds > SLOW_ROUNDS


def _dense(seen: tuple[int, int], found: int) -> bool:
    """Whether the balances seen, `found` of them from `seen[0]` to `seen[1]`, are so close
    together that playing every one around them costs little more than playing only those."""
    return found >= DENSE * (seen[1] - seen[0] + 1)


def _with_window(moves: Moves, marks: _Marks, frontier: np.ndarray, depth: int):
    """The frontier and the balances that play and are not yet seen within `depth` lattice
    indices below its lowest and above its highest, marked as seen; and the depth for the next
    time."""
    below = max(moves.first, int(frontier.min()) - depth)
    above = min(moves.last, int(frontier.max()) + depth)
    marks.cover(below)
    window = np.arange(below, above + 1, dtype=np.int32)
    window = window[marks.at(window) < 0]
    marks.mark(window, 0)
    return np.concatenate((frontier, window)), 2 * depth


def _reachable(marks: _Marks, played: list[tuple[np.ndarray, Cycles]], start: int) -> None:
    """Unmarks the balances seen that the start cannot reach, by a breadth-first search over the
    wins of the cycles played. The cycles played are the graph's first nodes, in the order played,
    so that its rows need no sorting; every other balance seen follows."""
    order = np.concatenate([starts for starts, _ in played])
    seen = marks.marked()
    nodes = np.concatenate((order, seen))
    marks.mark(seen, np.arange(order.size, nodes.size, dtype=np.int32))
    marks.mark(order, np.arange(order.size, dtype=np.int32))
    starts = np.zeros(nodes.size + 1, dtype=np.int64)
    np.cumsum(np.concatenate([(cycles.wins >= 0).sum(axis=1) for _, cycles in played]), out=starts[1 : order.size + 1])
    starts[order.size + 1 :] = starts[order.size]
    targets = np.concatenate([marks.at(cycles.wins[cycles.wins >= 0]) for _, cycles in played])
    graph = csr_matrix((np.ones(targets.size), targets, starts), shape=(nodes.size, nodes.size))
    del targets
    reached = breadth_first_order(graph, int(marks.at(np.array([start]))[0]), return_predecessors=False)
    marks.marks.fill(-1)
    marks.mark(nodes[reached], 0)


@dataclass
class _System:
    """What the solve keeps of each reachable balance that plays, by position (ascending)."""

    rows: np.ndarray  # n x width: the position each win lands on, -1 where it does not land on one
    chances: np.ndarray  # the chance of each column's win
    ends: np.ndarray  # n x forks: where a cycle ends unwon, cents
    end_chances: np.ndarray
    end_full: np.ndarray  # whether after 36 misses
    spins: np.ndarray
    # The wins that end the chase (on the goal, or where the loss limit stops it): position of
    # the cycle start, column, and the cents landed on.
    ending: tuple[np.ndarray, np.ndarray, np.ndarray]
    start: int
    counted: int  # every balance reached, those where the chase ends included


def _number(moves: Moves, marks: _Marks, played: list[tuple[np.ndarray, Cycles]]) -> _System:
    """Numbers the reachable balances that play in ascending order and lays their cycles out by
    that number, freeing each batch of cycles as it goes."""
    reached = marks.marked()
    playing = reached[moves.plays(reached)]
    marks.marks.fill(-1)
    n = playing.size
    marks.mark(playing, np.arange(n, dtype=np.int32))
    chances = played[0][1].win_chances
    forks = played[0][1].ends.shape[1]
    rows = np.empty((n, chances.size), dtype=np.int32)
    ends = np.empty((n, forks), dtype=np.int64)
    end_chances = np.empty((n, forks))
    end_full = np.empty((n, forks), dtype=bool)
    spins = np.empty(n)
    ending = [], [], []
    played.reverse()
    while played:
        starts, cycles = played.pop()
        at = marks.at(starts)
        if (at < 0).any():  # played in a window, but not reachable
            kept = at >= 0
            starts, at = starts[kept], at[kept]
            cycles = cycles.only(kept)
        won = cycles.wins >= 0
        landed = np.where(won, marks.at(np.where(won, cycles.wins, starts[:, None])), -1)
        rows[at] = landed
        row, column = np.nonzero(won & (landed < 0))
        for kept, part in zip(ending, (at[row], column, moves.cents(cycles.wins[row, column]))):
            kept.append(part)
        ends[at], end_chances[at], end_full[at], spins[at] = (
            cycles.ends,
            cycles.end_chances,
            cycles.end_full,
            cycles.spins,
        )
    start = int(marks.at(moves.index([moves.chase.start_cents]))[0])
    ending = tuple(np.concatenate(part) for part in ending)
    return _System(rows, chances, ends, end_chances, end_full, spins, ending, start, reached.size)


def _together(rows: np.ndarray) -> int:
    """The most reachable balances that lead to one another."""
    n = rows.shape[0]
    edge = rows >= 0
    starts = np.zeros(n + 1, dtype=np.int64)
    np.cumsum(edge.sum(axis=1), out=starts[1:])
    graph = csr_matrix((np.ones(int(starts[-1])), rows[edge], starts), shape=(n, n))
    _, groups = connected_components(graph, directed=True, connection="strong")
    return int(np.bincount(groups).max(initial=1))


def _bandwidths(rows: np.ndarray) -> tuple[int, int]:
    """The bandwidths of the system below and above its diagonal: how far, in positions, a win
    moves up at most, and how far down."""
    rise = np.where(rows >= 0, rows - np.arange(rows.shape[0], dtype=np.int32)[:, None], 0)
    return int(max(0, rise.max(initial=0))), int(max(0, -rise.min(initial=0)))


def _entries(system: _System, low: int, high: int):
    """The wins of the cycles from positions `low` to `high` as a system's entries: the position
    each lands on and its chance, one row per source; a win that lands on no balance that plays
    is an entry of chance 0 on the source itself, so that every row keeps its shape."""
    landed = system.rows[low:high]
    lands = landed >= 0
    own = np.arange(low, high, dtype=np.int32)[:, None]
    return np.where(lands, landed, own), np.where(lands, system.chances[None, :], 0.0)


def _own_band(landed: np.ndarray, chances: np.ndarray, first: int, below: int, above: int) -> np.ndarray:
    """-P^T of the wins from a block's balances, from `first` up, that land inside it, in LAPACK's
    band storage with room for the fill: entry (i, j) at row below + above + i - j of column j.
    Every entry is accumulated, those landing outside the block with a chance of 0 on the
    diagonal, which is quicker than picking them out."""
    width = landed.shape[0]
    height = 2 * below + above + 1
    inside = (landed >= first) & (landed < first + width)
    columns = np.arange(width)[:, None]
    flat = np.where(inside, landed - first - columns, 0) + (below + above) + height * columns
    weights = np.where(inside, chances, 0.0)
    return (-np.bincount(flat.ravel(), weights=weights.ravel(), minlength=height * width)).reshape(width, height).T


def _band_solve(system: _System, below: int, above: int, allowance: Allowance) -> np.ndarray:
    """Visits by block tridiagonal elimination with LAPACK's band LU per block."""
    n, start = system.rows.shape[0], system.start
    size = max(BLOCK, 2 * max(below, above, 1))
    edges = list(range(0, n, size)) + [n]
    solved = []  # per block: the visits with the next block's first `above` at 0, and how they move
    previous = None
    for first, end in zip(edges[:-1], edges[1:]):
        width = end - first
        low, high = max(0, first - below), min(n, end + above)
        landed, chances = _entries(system, low, high)
        sources = np.broadcast_to(np.arange(low, high)[:, None], landed.shape)
        into = (landed >= first) & (landed < end)
        band = _own_band(landed[first - low : end - low], chances[first - low : end - low], first, below, above)
        band[below + above] += 1.0
        given = np.zeros((width, 1 + above), order="F")
        if first <= start < end:
            given[start - first, 0] = 1.0
        if previous is not None and first > low:
            base, depends = previous
            lower = into[: first - low]
            row = landed[: first - low][lower] - first
            source = sources[: first - low][lower] - (first - base.size)
            chance = chances[: first - low][lower]
            given[:, 0] += np.bincount(row, weights=chance * base[source], minlength=width)
            if above:
                # Wins into this block from visits that depend on this block's first balances.
                rows = np.repeat(row, above)
                columns = np.tile(np.arange(above), row.size)
                flat = (below + above + rows - columns) * width + columns
                weights = (chance[:, None] * depends[source]).ravel()
                band += np.bincount(flat, weights=weights, minlength=band.size).reshape(band.shape)
        if end < high:
            upper = into[end - low :]
            # `given` is in Fortran order: column by column.
            flat = landed[end - low :][upper] - first + width * (1 + sources[end - low :][upper] - end)
            given -= np.bincount(flat, weights=chances[end - low :][upper], minlength=given.size).reshape(
                given.shape, order="F"
            )
        factors, pivots, info = lapack.dgbtrf(band, below, above, overwrite_ab=1)
        if info == 0:
            result, info = lapack.dgbtrs(factors, below, above, given, pivots, overwrite_b=1)
        if info != 0:
            raise ArithmeticError(f"the band of balances {first} to {end} is singular")
        previous = (result[:, 0].copy(), result[:, 1:].copy())
        solved.append(previous)
        allowance.advance(end, n)
    visits = np.empty(n)
    following = np.zeros(above)
    for (first, end), (base, depends) in zip(reversed(list(zip(edges[:-1], edges[1:]))), reversed(solved)):
        visits[first:end] = base - depends @ following if above else base
        following = visits[first : first + above]
        if following.size < above:
            following = np.concatenate((following, np.zeros(above - following.size)))
    return visits


def _sparse_solve(system: _System, allowance: Allowance) -> np.ndarray:
    """Visits by one sparse LU in ascending order, for a band too wide to hold."""
    n, start = system.rows.shape[0], system.start
    rows, columns, values = [], [], []
    for first in range(0, n, CHUNK):
        landed, chances = _entries(system, first, min(first + CHUNK, n))
        rows.append(landed.ravel())
        columns.append(np.repeat(np.arange(first, first + landed.shape[0]), landed.shape[1]))
        values.append(-chances.ravel())
        allowance.advance(min(first + CHUNK, n), n)
    diagonal = np.arange(n)
    system = csc_matrix(
        (
            np.concatenate(values + [np.ones(n)]),
            (np.concatenate(rows + [diagonal]), np.concatenate(columns + [diagonal])),
        ),
        shape=(n, n),
    )
    given = np.zeros(n)
    given[start] = 1.0
    return splu(system, permc_spec="NATURAL", diag_pivot_thresh=0.0).solve(given)


def solve_banded(chase: Chase, allowance: Allowance, *, half: bool = False) -> Forecast:
    """The chase of `chase`, whose start plays; `half`: at a table that hands half a stake back
    on a zero at step 0."""
    moves = _moves(chase, half, allowance)
    marks, played, speculated = _explore(moves, half, allowance)
    if speculated:
        _reachable(marks, played, int(moves.index([chase.start_cents])[0]))
    moves.forget_stakes()  # every cycle is played
    system = _number(moves, marks, played)
    del marks
    together = _together(system.rows)
    below, above = _bandwidths(system.rows)
    if below <= WIDEST_BAND:
        visits = _band_solve(system, below, above, allowance)
    else:
        visits = _sparse_solve(system, allowance)
    allowance.done(system.counted)
    return _settle(chase, system, visits, together)


def _settle(chase: Chase, system: _System, visits: np.ndarray, together: int) -> Forecast:
    source, column, landed = system.ending
    # Wins that end the chase: on the goal, or on a balance the loss limit stops.
    chance = visits[source] * system.chances[column]
    at_goal = landed / 100 >= chase.target
    unwon = visits[:, None] * system.end_chances
    return settle(
        chase,
        goal=float(chance[at_goal].sum()),
        loss_limit=float(chance[~at_goal].sum() + unwon[~system.end_full].sum()),
        misses=float(unwon[system.end_full].sum()),
        spins=float(visits @ system.spins),
        cents=np.concatenate((landed, system.ends.ravel())),
        chances=np.concatenate((chance, unwon.ravel())),
        balances=system.counted,
        together=together,
        cycles=float(visits.sum()),
    )
