"""The exact solve for a base unit of whole cents, where every balance is the start plus a whole
number of base units.

Number the balances by base units above the start. A stake takes one unit off exactly, so a cycle
from balance i plays until the loss limit stops it, which happens at one fixed balance: it plays
min(36, i - low + 1) steps, `low` being the lowest balance that may still stake (only the 35 below
the start matter). A win at step s lands NET[s] units above i, 0 to 18, never below. How often the
chase starts a cycle at each balance (its visits) therefore follows a recurrence in ascending order,

    visits[i] = [i == 0] + sum over j = 0..18 of WINS_BY_NET[steps(i - j), j] * visits[i - j],

in which the goal plays no part: balances at the goal start no cycle, so it only decides where the
sequence is cut off. The sequence depends on `low` alone, and once a balance plays all 36 steps its
coefficients no longer change, so from there on it is a linear filter with constant coefficients,
run in compiled code. It is worked out once per `low` and kept.

Every cycle ends below its start with some chance, so the visits fall off geometrically: about
nineteen decades a thousand units up. Once eighteen in a row are below 1e-280 every later one is
smaller still (the coefficients add up to less than one), and the sequence stops there; the chances
left out add up to less than 1e-270. A goal cuts the sequence off far sooner (a plan's goals need a
few dozen balances, where the sequence runs on for some twenty thousand), so it is worked out only
in as many blocks as the goal needs, whole blocks of the same size as the full run's: a sequence
cut short holds the same numbers, to the bit, as the first blocks of the full one.
"""

import functools
import math
from dataclasses import dataclass

import numpy as np

from ..rules import POCKETS
from .chase import Budget, Chase
from .cycle import MOST_NET, STEPS, ladder
from .outcome import Forecast
from .recurrence import lfilter

NEGLIGIBLE = 1e-280
_BLOCK = 1024  # short enough that the block that falls below NEGLIGIBLE stays clear of subnormals


@functools.lru_cache(maxsize=4)
def _wins_rows(pockets: int) -> list:
    return ladder(pockets).wins_by_net.tolist()


@functools.lru_cache(maxsize=256)
def _goal_wins(tail: int, above_low: int, pockets: int = POCKETS) -> tuple[np.ndarray, np.ndarray, int]:
    """How the last `tail` balances below the goal win their way to it; `above_low` is the goal's
    first balance less low; on a wheel of `pockets`.

    wins[a, r]: chance that a cycle from the a-th of them lands r units above the goal's first
    balance; sums[a]: that chance over every r, and over every r times r; and how many of the
    balances at or above the goal can be reached at all.
    """
    wins_by_net = ladder(pockets).wins_by_net
    wins = np.zeros((tail, MOST_NET))
    for a in range(tail):
        steps = min(STEPS, above_low - tail + a + 1)
        reach = tail - a  # units from this balance to the goal's first
        wins[a, : MOST_NET + 1 - reach] = wins_by_net[steps, reach:]
    sums = np.stack((wins.sum(axis=1), wins @ np.arange(MOST_NET)), axis=1)
    return wins, sums, int((wins > 0).any(axis=0).sum())


# Past this many units above low, the last 18 balances below the goal all play 36 steps.
_SETTLED = STEPS + MOST_NET - 1


@dataclass(frozen=True)
class _Visits:
    """The chase from the start upwards, per balance index i, with L(i) = min(36, i - low + 1)
    steps played there."""

    visits: np.ndarray  # chance of starting a cycle at i, as far as asked or until negligible
    # Row i, for a goal at index i: running sums over the indices below i of the chance that a
    # cycle ends unwon (visits * REACH[L]), of that chance times where it ends (i - L) and of the
    # expected spins (visits * SPINS_WITHIN[L]); then the chance of winning through to the goal
    # and that chance times the units landed above it.
    rows: np.ndarray
    stopped: float  # chance that the loss limit stops the chase, once the goal is out of its way

    def at(self, index: int) -> list:
        return self.rows[min(index, self.visits.size)].tolist()


def _visits_reaching(low: int, top: int, pockets: int = POCKETS) -> _Visits:
    """The sequence of `low`, at least up to `top` (where the goal cuts it off) unless it becomes
    negligible below it. The blocks are counted in powers of two, so that a few lengths serve
    every goal."""
    needed = max(1, -(-(top - (low + STEPS - 1)) // _BLOCK))
    return _visits_from(low, 1 << (needed - 1).bit_length(), pockets)


@functools.lru_cache(maxsize=8)
def _visits_from(low: int, blocks: int, pockets: int = POCKETS) -> _Visits:
    """The sequence of `low` over its first `blocks` blocks past the balances that play fewer
    than 36 steps, or up to where it becomes negligible, on a wheel of `pockets`."""
    cycle = ladder(pockets)
    wins_rows = _wins_rows(pockets)
    full = low + STEPS - 1  # the first index that plays all 36 steps
    pending = [0.0] * (full + MOST_NET)
    pending[0] = 1.0
    head = []
    for index in range(full):
        row = wins_rows[index - low + 1]
        visit = pending[index] / (1.0 - row[0])
        head.append(visit)
        for net in range(1, MOST_NET + 1):
            pending[index + net] += row[net] * visit
    row = cycle.wins_by_net[STEPS]
    denominator = np.concatenate(([1.0 - row[0]], -row[1:]))
    state = np.zeros(MOST_NET)
    given = np.zeros(_BLOCK)
    given[:MOST_NET] = pending[full:]
    worked = [np.array(head)]
    for _ in range(blocks):
        block, state = lfilter([1.0], denominator, given, zi=state)
        worked.append(block)
        if block[-MOST_NET:].max() < NEGLIGIBLE:
            break
        given = np.zeros(_BLOCK)
    visits = np.concatenate(worked)
    index = np.arange(visits.size)
    steps = np.minimum(STEPS, index - low + 1)
    unwon = visits * cycle.reach[steps]

    rows = np.zeros((visits.size + 1, 5))
    np.cumsum(
        np.stack((unwon, unwon * (index - steps), visits * cycle.spins_within[steps]), axis=1), axis=0, out=rows[1:, :3]
    )
    _, sums, _ = _goal_wins(MOST_NET, _SETTLED, pockets)
    for column in (0, 1):
        # Row `top` sums visits[top - 18 + a] * sums[a, column] over a.
        rows[MOST_NET:, 3 + column] = np.convolve(visits, sums[::-1, column])[MOST_NET - 1 : visits.size]
    for top in range(1, max(MOST_NET, low + _SETTLED)):
        # Near the start or the loss limit the last balances below the goal play fewer steps.
        tail = min(top, MOST_NET)
        rows[top, 3:] = visits[top - tail : top] @ _goal_wins(tail, min(top - low, _SETTLED), pockets)[1]
    return _Visits(visits, rows, float(rows[full, 0]))


def unit_key(chase: Chase, unit: int) -> tuple[int, int]:
    """(top, low) for a chase whose start plays and whose base unit is `unit` > 0 whole cents: the
    first balance index at the goal, and the lowest one that the loss limit still lets stake (only
    the 35 below the start can end a cycle); each found from a guess, then checked with the
    chase's own float comparisons. The chase in base units is fixed by these two alone."""
    start, balance, bet, floor, target = (chase.start_cents, chase.balance, chase.bet, chase.floor, chase.target)
    top = max(1, math.ceil((target * 100 - start) / unit))
    while top > 1 and balance(start + (top - 1) * unit) >= target:
        top -= 1
    while balance(start + top * unit) < target:
        top += 1
    low = min(0, max(1 - STEPS, math.ceil((floor * 100 + bet * 100 - start) / unit)))
    while low > 1 - STEPS and balance(start + (low - 1) * unit) - bet >= floor:
        low -= 1
    while balance(start + low * unit) - bet < floor:
        low += 1
    return top, low


def solve_unit_balances(chase: Chase, unit: int, budget: Budget, progress=None, pockets: int = POCKETS) -> Forecast:
    """The chase of `chase`, whose start plays and whose base unit is `unit` > 0 whole cents, on a
    wheel of `pockets`; `progress(done, total)` hears of it once, done (it takes no time worth
    showing)."""
    start = chase.start_cents
    top, low = unit_key(chase, unit)
    tail = min(top, MOST_NET)
    wins, _, landings = _goal_wins(tail, min(top - low, _SETTLED), pockets)
    balances = top + landings
    budget.admit(balances)

    sequence = _visits_reaching(low, top, pockets)
    full = min(top, low + STEPS - 1)
    unwon, unwon_at, spins, won, won_above = sequence.at(top)
    stopped = unwon if full == top else sequence.stopped
    if top > sequence.visits.size:
        won = won_above = 0.0  # negligible that far up
    net_units = unwon_at + top * won + won_above
    if progress is not None:
        progress(balances, balances)

    def final():
        # Unwon cycles end from low - 1 (where the loss limit stops every short one, and the
        # first full one after its 36 misses) up to 37 below the goal; wins land at or above it.
        below = min(top, sequence.visits.size)
        ended = np.diff(sequence.rows[: below + 1, 0])
        ends = np.concatenate(([ended[:full].sum()], ended[full + 1 :] if full < below else []))
        ends[0] += ended[full] if full < below else 0.0
        last = sequence.visits[top - tail : top]
        landed = last @ wins[: last.size] if last.size else np.zeros(MOST_NET)
        indices = np.concatenate((low - 1 + np.arange(ends.size), top + np.arange(MOST_NET)))
        return start + indices * unit, np.concatenate((ends, landed))

    net = net_units * unit / 100
    return Forecast(
        won, spins, balances, 1, stopped, unwon - stopped, spins * chase.base_unit, chase.start + net, net, final
    )
