"""The exact solve over balances in cents: a base unit finer than a cent, or any unit at a table
that hands half a stake back on a zero.

How often the chase starts a cycle at each balance (its visits) solves (I - P^T) visits = [start],
with P[i, j] the chance that a cycle from i wins its way to j. Numbered in ascending order of
balance the system is banded: a win lands at most 18 units and some rounding above its cycle's
start, and below it only through rounding, a few cents at most. So it is solved as a band, in
blocks of consecutive balances: each block's band is factored with LAPACK's band LU, and the few
entries that couple a block to the next one above it (the wins that rounding lands a little
lower) are carried as extra right-hand sides, a block tridiagonal elimination. Only the band of
one block is held at a time, and per balance only its visit and how it depends on the next
block's first balances.

Every column of the system holds 1 - P[i, i] on the diagonal and the chances of leaving i to
other cycle starts below it, which add up to less (some cycle always ends the chase), so the
matrix and every block's Schur complement are diagonally dominant by columns: the band LU never
swaps rows, its fill follows the chase's own paths, and a balance the start cannot reach keeps a
visit of exactly 0.

Which balances the start can reach is found first, by a breadth-first search over the graph of
wins, on a range that holds every balance the chase can play.
"""

import numpy as np
from scipy.linalg import lapack
from scipy.sparse import csc_matrix, csr_matrix
from scipy.sparse.csgraph import breadth_first_order, connected_components
from scipy.sparse.linalg import splu

from .chase import Allowance, Chase
from .cycle import STEPS
from .moves import Moves, lattice_stride, play_cycles
from .outcome import Forecast, settle

CHUNK = 4096  # cycle starts played out at once
BLOCK = 2048  # balances per block of the band solve, at least
WIDEST_BAND = 256  # beyond this many balances below the diagonal, one sparse LU instead


def _moves(chase: Chase, half: bool, allowance: Allowance) -> Moves:
    stride = lattice_stride(chase, half)
    unit = chase.base_unit * 100
    margin = int(np.ceil(unit)) + STEPS  # a stake, and rounding, below the lowest that plays
    low = int(np.floor((chase.floor + chase.bet) * 100)) - margin
    high = int(np.ceil(chase.target * 100 + STEPS * unit)) + STEPS
    start = chase.start_cents
    low = start - -(-(start - low) // stride) * stride
    size = (high - low) // stride + 1
    allowance.budget.admit(size, fine=stride == 1)
    return Moves(chase, low, size, stride)


def _landings(moves: Moves, sources: np.ndarray, half: bool, position: np.ndarray):
    """The wins of the cycles from the lattice indices `sources`, as a system's entries: the
    position of the balance each win lands on and its chance, one row per source. A step not
    played, or a win that ends the chase (on the goal, or where the loss limit stops it), is
    an entry of chance 0 on the source itself, so that every row keeps its shape."""
    cycles = play_cycles(moves, sources, half)
    wins = cycles.wins
    playing = moves.plays[np.maximum(wins, 0)] & (wins >= 0)
    own = position[sources][:, None]
    landed = np.where(playing, position[np.maximum(wins, 0)], own)
    return landed, np.where(playing, cycles.win_chances[None, :], 0.0)


def _reach(moves: Moves, half: bool, allowance: Allowance):
    """The balances reachable from the start, ascending, and how many of them there are with
    the balances where a win ends the chase; the most of them that reach one another; and the
    farthest, in reachable balances, that a win moves up and down."""
    playing = np.flatnonzero(moves.plays).astype(np.int32)
    width = 1 + (STEPS - 1) * (2 if half else 1)  # win columns of one cycle
    # One row of landings per cycle start, written in place: a step not played lands on itself.
    targets = np.empty((playing.size, width), dtype=np.int32)
    for first in range(0, playing.size, CHUNK):
        sources = playing[first : first + CHUNK]
        wins = play_cycles(moves, sources, half).wins
        np.copyto(targets[first : first + CHUNK], np.where(wins >= 0, wins, sources[:, None]))
        allowance.advance(min(first + CHUNK, playing.size), playing.size)
    targets = targets.ravel()
    starts = np.zeros(moves.size + 1, dtype=np.int64)
    starts[1:] = np.cumsum(moves.plays) * width
    graph = csr_matrix((np.ones(targets.size), targets, starts), shape=(moves.size, moves.size))
    start = int(moves.index([moves.chase.start_cents])[0])
    reached = np.sort(breadth_first_order(graph, start, directed=True, return_predecessors=False))
    _, groups = connected_components(graph, directed=True, connection="strong")
    together = int(np.bincount(groups)[groups[reached]].max())
    counted = reached.size
    reached = reached[moves.plays[reached]]
    position = np.full(moves.size, -1, dtype=np.int32)
    position[reached] = np.arange(reached.size, dtype=np.int32)
    landed = position[targets].reshape(-1, width)
    own = position[playing][:, None]
    rise = np.where((landed >= 0) & (own >= 0), landed - own, 0)
    return reached, position, counted, together, int(max(0, rise.max(initial=0))), int(max(0, -rise.min(initial=0)))


def _band_solve(moves, reached, position, half, below, above, start, allowance) -> np.ndarray:
    """Visits by block tridiagonal elimination with LAPACK's band LU per block."""
    n = reached.size
    size = max(BLOCK, 2 * max(below, above, 1))
    edges = list(range(0, n, size)) + [n]
    height = 2 * below + above + 1
    solved = []  # per block: the visits with the next block's first `above` at 0, and how they move
    previous = None
    for first, end in zip(edges[:-1], edges[1:]):
        width = end - first
        low, high = max(0, first - below), min(n, end + above)
        landed, chances = _landings(moves, reached[low:high], half, position)
        sources = np.broadcast_to(np.arange(low, high)[:, None], landed.shape)
        into = (landed >= first) & (landed < end)
        own = into.copy()
        own[: first - low] = False
        own[end - low :] = False
        column = sources[own] - first
        # Band storage: entry (i, j) of the block at row below + above + i - j of column j.
        flat = column * height + below + above + landed[own] - first - column
        band = (-np.bincount(flat, weights=chances[own], minlength=height * width)).reshape(width, height).T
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
                np.add.at(band, (below + above + rows - columns, columns), (chance[:, None] * depends[source]).ravel())
        if end < high:
            upper = into[end - low :]
            np.add.at(
                given,
                (landed[end - low :][upper] - first, 1 + sources[end - low :][upper] - end),
                -chances[end - low :][upper],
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


def _sparse_solve(moves, reached, position, half, start, allowance) -> np.ndarray:
    """Visits by one sparse LU in ascending order, for a band too wide to hold."""
    n = reached.size
    rows, columns, values = [], [], []
    for first in range(0, n, CHUNK):
        landed, chances = _landings(moves, reached[first : first + CHUNK], half, position)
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
    reached, position, counted, together, below, above = _reach(moves, half, allowance)
    start = int(position[moves.index([chase.start_cents])[0]])
    if below <= WIDEST_BAND:
        visits = _band_solve(moves, reached, position, half, below, above, start, allowance)
    else:
        visits = _sparse_solve(moves, reached, position, half, start, allowance)
    allowance.done(counted)
    return _settle(chase, moves, reached, visits, half, counted, together)


def _settle(chase, moves, reached, visits, half, counted, together) -> Forecast:
    goal = loss_limit = misses = spins = cycles = 0.0
    cents, chances = [], []
    for first in range(0, reached.size, CHUNK):
        part = visits[first : first + CHUNK]
        played = play_cycles(moves, reached[first : first + CHUNK], half)
        wins = played.wins
        # Wins that end the chase: on the goal, or on a balance the loss limit stops.
        ending = wins >= 0
        ending[ending] = ~moves.plays[wins[ending]]
        row, column = np.nonzero(ending)
        landed = moves.cents(wins[row, column])
        chance = part[row] * played.win_chances[column]
        at_goal = landed / 100 >= chase.target
        goal += float(chance[at_goal].sum())
        loss_limit += float(chance[~at_goal].sum())
        unwon = part[:, None] * played.end_chances
        misses += float(unwon[played.end_full].sum())
        loss_limit += float(unwon[~played.end_full].sum())
        spins += float(part @ played.spins)
        cycles += float(part.sum())
        cents += [landed, played.ends.ravel()]
        chances += [chance, unwon.ravel()]
    return settle(
        chase,
        goal=goal,
        loss_limit=loss_limit,
        misses=misses,
        spins=spins,
        cents=np.concatenate(cents),
        chances=np.concatenate(chances),
        balances=counted,
        together=together,
        cycles=cycles,
    )
