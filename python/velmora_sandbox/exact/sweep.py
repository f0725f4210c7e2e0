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
from dataclasses import dataclass, replace

import numpy as np

from ..money import from_cents
from ..rules import POCKETS
from . import Budget, ExactSkipped, forecast
from .chase import Chase
from .cycle import STEPS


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


def lattice_keys(balance, goal, max_loss, cents: np.ndarray):
    """For every base unit of `cents` (whole cents): whether its chase plays a spin, and its
    (top, low) as `lattice.unit_key` finds them, with the same comparisons on the same Python
    numbers (numpy's int and float arithmetic on them is Python's), for all amounts at once."""
    chase = Chase(from_cents(int(cents[0])), balance, goal, max_loss)
    start, floor, target = chase.start_cents, chase.floor, chase.target
    # As the simulated chase holds them: ints while the start and the base unit are whole.
    whole = isinstance(chase.start, int) & (cents % 100 == 0)

    def value(at):
        return np.where(whole, at // 100, at / 100)

    bet = value(cents)
    plays = (value(np.full_like(cents, start)) - bet >= floor) & (value(np.full_like(cents, start)) < target)
    with np.errstate(divide="ignore", invalid="ignore"):
        top = np.maximum(1, np.ceil((target * 100 - start) / cents)).astype(np.int64)
        low = np.minimum(0, np.maximum(1 - STEPS, np.ceil((floor * 100 + bet * 100 - start) / cents))).astype(np.int64)
    top = np.where(plays, top, 1)
    low = np.where(plays, low, 0)
    # Each guess is then moved to the boundary of its (monotone) test, as the scalar search does.
    while (down := plays & (top > 1) & (value(start + (top - 1) * cents) >= target)).any():
        top -= down
    while (up := plays & (value(start + top * cents) < target)).any():
        top += up
    while (down := plays & (low > 1 - STEPS) & (value(start + (low - 1) * cents) - bet >= floor)).any():
        low -= down
    while (up := plays & (value(start + low * cents) - bet < floor)).any():
        low += up
    return plays, top, low


def sweep(
    balance,
    goal,
    max_loss,
    amounts,
    *,
    budget: Budget | None = None,
    solved: dict | None = None,
    pockets: int = POCKETS,
) -> Sweep:
    """The exact outcome of `Velmora_Simulator(amount, balance, goal, max_loss)` for every base unit
    of `amounts` (whole cents, ascending), one solve per run of amounts that share a chase.

    `solved` keeps each chase in base units solved, by its (top, low), for later sweeps of other
    amounts: a search over goals and loss limits meets the same chases again and again."""
    amounts = np.asarray(amounts, dtype=np.int64)
    if amounts.size and (np.any(np.diff(amounts) <= 0) or amounts[0] <= 0):
        raise ValueError("the amounts must be whole cents above 0, ascending, each once")
    probability, loss, misses, spins, net = (np.full(amounts.size, np.nan) for _ in range(5))
    if amounts.size == 0:
        return Sweep(amounts, probability, loss, misses, spins, net, ())
    plays, top, low = lattice_keys(balance, goal, max_loss, amounts)
    changes = (np.diff(plays) != 0) | (np.diff(top) != 0) | (np.diff(low) != 0)
    starts = np.concatenate(([0], np.flatnonzero(changes) + 1, [amounts.size]))
    runs = []
    for first, end in zip(starts[:-1].tolist(), starts[1:].tolist()):
        key = (int(top[first]), int(low[first])) if plays[first] else None
        if solved is not None and key in solved:
            run = replace(solved[key], first=int(amounts[first]))
        else:
            run = _solve(int(amounts[first]), key, balance, goal, max_loss, budget, pockets)
            if solved is not None and key is not None and run.skipped is None:
                solved[key] = run
        run = _extend(run, int(amounts[end - 1]))
        runs.append(run)
        chunk = slice(first, end)
        probability[chunk] = run.probability
        loss[chunk] = run.loss_limit_chance
        misses[chunk] = run.misses_chance
        spins[chunk] = run.expected_spins
        net[chunk] = run.net_per_unit * amounts[chunk] / 100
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


def _solve(cents: int, key, balance, goal, max_loss, budget, pockets: int) -> Run:
    try:
        exact = forecast(from_cents(cents), balance, goal, max_loss, budget=budget, pockets=pockets)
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
