"""The course of a simulated chase, exactly: how many spins it takes and how deep it dips below its
starting balance on the way, for a base unit of whole cents.

Counted in base units above the start, a cycle from balance i plays at most L(i) = min(36, i - low
+ 1) steps, and a win at step s lands NET[s] units higher, never lower (unit_balances.py). So the
cycles start at balances that only climb, from 0 to just below the goal, and each can be solved in
turn once every lower one has handed it what it receives.

The spins: each balance holds a vector over the spins played so far, and a win at step s hands it
on s + 1 spins later; what ends (a win past the goal, or a cycle unwon) is added to the chance of
ending after that many spins. A win at the 36th step nets nothing and starts the same balance over,
a self-loop that the vector solves as the series 1 / (1 - q z^36), in products of (1 + x^(2^k)).
The vector stops at a horizon of spins; what would pass it is counted as left out, and the horizon
is doubled until that is below SPIN_TAIL (or the work would pass the budget).

The deepest dip: the lowest balance held between spins is the running minimum over the cycles of
their start less the misses before their win (or less all their steps, unwon). A cycle starting
36 units or more above the start cannot go below it, so the joint chain of (balance, deepest dip
so far) needs only the first 36 balances, with 37 depths each; what climbs past them keeps its
depth to the end.
"""

from dataclasses import dataclass

import numpy as np

from .chase import Budget, Chase, ExactSkipped
from .cycle import MOST_NET, NET, REACH, STEPS, WIN_AT
from .unit_balances import NEGLIGIBLE, unit_key

SPIN_TAIL = 1e-12  # the most chance that the distribution of spins may leave out past its horizon
FIRST_HORIZON = 256
# Balances x spins of horizon worked through, about thirty-six multiply-adds each: a few seconds.
MOST_CELLS = 30_000_000
_RING = MOST_NET + 1  # a win lands at most 18 units up: the pending inflow of the next 19 balances
_REPEAT = WIN_AT[STEPS - 1]  # the chance that a cycle's win comes at its 36th step, netting nothing
_WON_STEPS = [(step, int(NET[step]), float(WIN_AT[step])) for step in range(STEPS) if NET[step] > 0]


@dataclass(frozen=True)
class Course:
    """How a chase of base unit `unit_cents` gets to its end."""

    unit_cents: int
    spins: np.ndarray  # spins[n]: the chance that the chase ends after exactly n spins
    spins_left_out: float  # the chance of the chase going on past the last n, not in `spins`
    dips: np.ndarray  # dips[k]: the chance that the lowest balance held is exactly k units below the start

    @property
    def done_by(self) -> np.ndarray:
        """done_by[n]: the chance that the chase is over within n spins."""
        return np.cumsum(self.spins)

    def done_within(self, level: float) -> int | None:
        """The fewest spins within which the chase is over with chance at least `level`, None
        if that lies past the horizon."""
        where = int(np.searchsorted(self.done_by, level - 1e-12))
        return where if where < self.spins.size else None

    @property
    def expected_spins(self) -> float:
        return float(np.arange(self.spins.size) @ self.spins)

    @property
    def down_at_least(self) -> np.ndarray:
        """down_at_least[k]: the chance that the balance is k units or more below the start at some
        point (down_at_least[0] is 1)."""
        return np.cumsum(self.dips[::-1])[::-1]

    def chance_down(self, cents: int) -> float:
        """The chance that the balance is `cents` or more below the start at some point."""
        units = -(-cents // self.unit_cents)
        return float(self.down_at_least[units]) if units < self.dips.size else 0.0

    @property
    def expected_dip(self) -> float:
        """The expected deepest dip below the start, in the table's currency."""
        return float(np.arange(self.dips.size) @ self.dips) * self.unit_cents / 100


def chase_course(chase: Chase, *, budget: Budget | None = None) -> Course:
    """The course of `chase`; raises ExactSkipped for a base unit finer than a cent, or when the
    work would pass the budget."""
    unit = chase.unit_cents
    if unit is None or unit == 0:
        raise ExactSkipped(
            "the course is worked out for a base unit of whole cents only: a finer one rounds every "
            "balance differently, so its spins and dips do not follow one chain in base units",
            0,
        )
    if not chase.plays(chase.start):
        return Course(unit, np.array([1.0]), 0.0, np.array([1.0]))
    top, low = unit_key(chase, unit)
    deadline = (budget or Budget()).start()
    horizon = FIRST_HORIZON
    while True:
        if top * horizon > MOST_CELLS:
            raise ExactSkipped(
                f"the chance of every number of spins would take {top:,} balances x {horizon:,} spins, "
                f"more than the limit of {MOST_CELLS:,}",
                top,
            )
        spins = _spins(top, low, horizon, deadline)
        left_out = max(0.0, 1.0 - float(spins.sum()))
        if left_out <= SPIN_TAIL:
            break
        horizon *= 2
    last = int(np.flatnonzero(spins)[-1]) + 1 if spins.any() else 1
    return Course(unit, spins[:last], left_out, _dips(top, low))


def _repeated(visits: np.ndarray) -> np.ndarray:
    """`visits` with every run of 36-step wins that net nothing added: times 1 / (1 - q z^36)."""
    factor, shift = _REPEAT, STEPS
    while shift < visits.size and factor > 1e-300:
        visits[shift:] += factor * visits[:-shift]
        factor *= factor
        shift *= 2
    return visits


def _spins(top: int, low: int, horizon: int, allowance) -> np.ndarray:
    pending = np.zeros((_RING, horizon))
    pending[0, 0] = 1.0
    ended = np.zeros(horizon)
    quiet = 0  # balances in a row whose visits are negligible
    for index in range(top):
        row = pending[index % _RING]
        visits = row.copy()
        row[:] = 0.0
        if visits.sum() < NEGLIGIBLE:
            quiet += 1
            if quiet >= MOST_NET:
                break  # every later balance is fed by these alone
            continue
        quiet = 0
        steps = min(STEPS, index - low + 1)
        if steps == STEPS:
            visits = _repeated(visits)
        for step, net, chance in _WON_STEPS:
            if step >= steps:
                break
            into = ended if index + net >= top else pending[(index + net) % _RING]
            into[step + 1 :] += chance * visits[: horizon - step - 1]
        ended[steps:] += REACH[steps] * visits[: horizon - steps]
        if index % 512 == 511:
            allowance.advance(index, top)
    return ended


def _deepened(chances: np.ndarray, depth: int) -> np.ndarray:
    """`chances` over the deepest dip so far, after a dip of `depth` units."""
    if depth <= 0:
        return chances
    out = chances.copy()
    out[depth] += out[:depth].sum()
    out[:depth] = 0.0
    return out


def _dips(top: int, low: int) -> np.ndarray:
    starts = min(top, STEPS)  # only these can take the balance below the start
    pending = np.zeros((starts + MOST_NET, STEPS + 1))
    pending[0, 0] = 1.0
    final = np.zeros(STEPS + 1)
    for index in range(starts):
        visits = pending[index]
        steps = min(STEPS, index - low + 1)
        if steps == STEPS:
            # The self-loop q: every return adds a dip of 35 - index and starts the cycle over.
            visits = visits + _REPEAT / (1 - _REPEAT) * _deepened(visits, STEPS - 1 - index)
        for step, net, chance in _WON_STEPS:
            if step >= steps:
                break
            landed = chance * _deepened(visits, step - index)
            if index + net >= starts:
                final += landed
            else:
                pending[index + net] += landed
        final += REACH[steps] * _deepened(visits, steps - index)
    last = int(np.flatnonzero(final)[-1]) + 1
    return final[:last]
