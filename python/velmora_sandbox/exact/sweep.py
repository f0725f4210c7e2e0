"""The exact chance and expected net of the simulated chase for every whole-cent base unit in a
range, from far fewer solves than amounts.

With a base unit of whole cents every balance of a chase is the start plus a whole number of base
units, so the chase, counted in base units, is fixed by two numbers alone: how many units above
the start the goal is first reached (`top`), and how many units below it the loss limit still lets
a stake go down (`low`, of which only the first 35 matter). Every amount with the same pair has the
same chance of each ending and the same expected spins, and its expected net result is the same
number of base units: it scales with the base unit, the overshoot past the goal included. Both
numbers only fall as the base unit grows, so each pair holds a run of amounts, and the chance
moves in steps at the amounts where one of them changes (the breakpoints). One exact solve per run
answers for all of its amounts.
"""

import math
from dataclasses import dataclass

import numpy as np

from . import Budget, ExactSkipped, forecast
from .chase import Chase
from .lattice import lattice_key


def amount(cents: int):
    """The Python number a host passes for `cents`: an int for whole amounts, else the float."""
    return cents // 100 if cents % 100 == 0 else cents / 100


@dataclass(frozen=True)
class Run:
    """Amounts that share one chase in base units, and its solve (or why it was skipped)."""

    first: int  # cents
    last: int  # cents
    key: tuple | None  # (top, low), or None for a chase that plays no spin
    probability: float
    loss_limit_chance: float
    misses_chance: float
    expected_spins: float
    net_per_unit: float  # expected net result in currency per currency of base unit
    skipped: str | None = None


@dataclass(frozen=True)
class Sweep:
    """Per amount (cents, ascending): the exact outcome, NaN where the solve was skipped."""

    cents: np.ndarray
    probability: np.ndarray
    loss_limit_chance: np.ndarray
    misses_chance: np.ndarray
    expected_spins: np.ndarray
    expected_net: np.ndarray
    runs: tuple  # of Run, ascending

    @property
    def solves(self) -> int:
        return len(self.runs)

    @property
    def breakpoints(self) -> list[int]:
        """The amounts (cents) at which a new run starts, the first amount excluded."""
        return [run.first for run in self.runs[1:]]

    def _solved(self) -> np.ndarray:
        return np.flatnonzero(~np.isnan(self.probability))

    @property
    def best(self) -> int | None:
        """Index of the first amount with the highest chance, None when none was solved."""
        solved = self._solved()
        if solved.size == 0:
            return None
        return int(solved[np.argmax(self.probability[solved])])

    @property
    def sharing_best(self) -> np.ndarray:
        """Indices of every amount with exactly the best chance."""
        best = self.best
        if best is None:
            return np.zeros(0, dtype=np.int64)
        return np.flatnonzero(self.probability == self.probability[best])

    @property
    def cheapest_best(self) -> int | None:
        """Index of the amount with the best chance and the least expected loss (first on ties)."""
        sharing = self.sharing_best
        if sharing.size == 0:
            return None
        return int(sharing[np.argmax(self.expected_net[sharing])])

    def at(self, cents: int) -> int | None:
        where = int(np.searchsorted(self.cents, cents))
        return where if where < self.cents.size and self.cents[where] == cents else None


def sweep(balance, goal, max_loss, amounts, *, budget: Budget | None = None) -> Sweep:
    """The exact outcome of `Velmora_Simulator(amount, balance, goal, max_loss)` for every base unit
    of `amounts` (whole cents, ascending), one solve per run of amounts that share a chase."""
    amounts = np.asarray(amounts, dtype=np.int64)
    if amounts.size and (np.any(np.diff(amounts) <= 0) or amounts[0] <= 0):
        raise ValueError("the amounts must be whole cents above 0, ascending, each once")
    runs: list[Run] = []
    keys = []
    for cents in amounts.tolist():
        chase = Chase(amount(cents), balance, goal, max_loss)
        key = lattice_key(chase, cents) if chase.plays(chase.start) else None
        keys.append(key)
        if runs and runs[-1].key == key:
            runs[-1] = _extend(runs[-1], cents)
            continue
        runs.append(_solve(cents, key, balance, goal, max_loss, budget))
    probability, loss, misses, spins, net = (np.full(amounts.size, np.nan) for _ in range(5))
    index = 0
    for run in runs:
        size = int(np.searchsorted(amounts, run.last, side="right")) - index
        chunk = slice(index, index + size)
        probability[chunk] = run.probability
        loss[chunk] = run.loss_limit_chance
        misses[chunk] = run.misses_chance
        spins[chunk] = run.expected_spins
        net[chunk] = run.net_per_unit * amounts[chunk] / 100
        index += size
    return Sweep(amounts, probability, loss, misses, spins, net, tuple(runs))


def _extend(run: Run, cents: int) -> Run:
    return Run(
        run.first,
        cents,
        run.key,
        run.probability,
        run.loss_limit_chance,
        run.misses_chance,
        run.expected_spins,
        run.net_per_unit,
        run.skipped,
    )


def _solve(cents: int, key, balance, goal, max_loss, budget) -> Run:
    try:
        exact = forecast(amount(cents), balance, goal, max_loss, budget=budget)
    except ExactSkipped as skipped:
        nan = math.nan
        return Run(cents, cents, key, nan, nan, nan, nan, nan, str(skipped))
    return Run(
        cents,
        cents,
        key,
        exact.probability,
        exact.loss_limit_chance,
        exact.misses_chance,
        exact.expected_spins,
        exact.expected_net * 100 / cents,
    )
