"""The whole outcome of one simulated chase, as an exact solve finds it."""

import functools
from dataclasses import dataclass, field
from typing import Callable

import numpy as np

from .chase import Chase

Z95 = 1.959964  # the normal quantile of a central 95%


@dataclass(eq=False)
class Forecast:
    probability: float  # of reaching the goal, 0 to 1
    expected_spins: float
    balances: int  # cycle-start balances that the chase can reach
    # The most balances solved as one: the most that lead to one another (1 when no win lands
    # lower), or all those that play where a finer unit's are solved as one band.
    solved_together: int
    loss_limit_chance: float  # of stopping because the next stake would break the loss limit
    misses_chance: float  # of stopping after 36 misses in a row
    expected_staked: float
    expected_final_balance: float
    expected_net: float  # expected final balance less the starting balance
    # Gives the final balances in cents, ascending, and the chance of each; asked only when needed.
    final: Callable[[], tuple] = field(repr=False)
    # Expected cycles that play, each with one spin at step 0 (where a zero may hand half back);
    # worked out by the solves over balances in cents.
    expected_cycles: float | None = None

    @functools.cached_property
    def _final(self) -> tuple[np.ndarray, np.ndarray]:
        cents, chances = self.final()
        cents = np.asarray(cents, dtype=np.int64)
        chances = np.asarray(chances, dtype=np.float64)
        kept = chances > 0
        return cents[kept], chances[kept]

    @property
    def final_cents(self) -> np.ndarray:
        return self._final[0]

    @property
    def final_chances(self) -> np.ndarray:
        return self._final[1]

    @property
    def final_balances(self) -> np.ndarray:
        """The amounts the chase can end on, in the table's currency, lowest first."""
        return self.final_cents / 100


def variance(result: Forecast) -> float:
    """The variance of a chase's final balance."""
    amounts, chances = result.final_balances, result.final_chances
    return float((chances * (amounts - result.expected_final_balance) ** 2).sum())


def settle(
    chase: Chase, *, goal, loss_limit, misses, spins, cents, chances, balances, together, cycles=None
) -> Forecast:
    """The forecast from the chance of each final balance (`cents` in any order, maybe repeated)."""
    cents = np.asarray(cents, dtype=np.int64)
    chances = np.asarray(chances, dtype=np.float64)
    # Summed over the differences from the start, so that a large balance cancels nothing.
    net = float(np.dot(chances, (cents - chase.start_cents).astype(np.float64))) / 100

    def final():
        if cents.size < 2 or bool((cents[1:] > cents[:-1]).all()):
            return cents, chances  # each balance once, in order already
        merged, where = np.unique(cents, return_inverse=True)
        return merged, np.bincount(where, weights=chances, minlength=merged.size)

    return Forecast(
        probability=float(goal),
        expected_spins=float(spins),
        balances=int(balances),
        solved_together=int(together),
        loss_limit_chance=float(loss_limit),
        misses_chance=float(misses),
        expected_staked=float(spins) * chase.base_unit,
        expected_final_balance=chase.start + net,
        expected_net=net,
        final=final,
        expected_cycles=None if cycles is None else float(cycles),
    )
