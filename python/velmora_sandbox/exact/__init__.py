"""The exact outcome of a simulated chase: the chance of each ending, the expected spins, stakes and
net result, and the chance of every final balance.

A chase is a chain of cycles. A cycle starts at step 0 with some balance and ends at the first win
or when the chase stops. Inside a cycle the balance only falls, one stake a spin, so where the loss
limit or the 36th miss stops it depends on the starting balance alone, and a win at step s moves the
chase to a new cycle-start balance. How often the chase passes through each cycle-start balance
therefore solves a linear system over the balances that the chase can reach, and everything else
follows from it. Balances are whole hundredths, rounded exactly as the simulated chase rounds them.

A base unit of whole cents moves every balance by whole units and never lands a win below its
cycle's start: that system is solved as a recurrence over balances counted in base units
(unit_balances.py). A finer base unit lets rounding land a late win a little lower, so balances
reach one another; those are solved over balances counted in cents, in an order that makes the
system all but triangular, by a compiled module (cent_balances.py). The plain reference solvers
the tests hold both to live with the tests, not here.

numpy and scipy are imported by this package only: scipy.signal's filter when a recurrence is
solved, scipy.sparse by the best play.
"""

import math

from ..files.interrupts import held_interrupts
from ..rules import POCKETS
from .chase import Budget, Chase, ExactSkipped
from .cycle import ladder
from .outcome import Z95, Forecast, settle, variance

__all__ = ["Budget", "Chase", "ExactSkipped", "Forecast", "Z95", "forecast", "solve", "variance", "wilson_interval"]

_DEFAULT_BUDGET = Budget()


def forecast(
    base_unit, initial_balance, goal, max_loss, *, budget: Budget | None = None, progress=None, pockets: int = POCKETS
) -> Forecast:
    """The outcome of `Velmora_Simulator(base_unit, initial_balance, goal, max_loss)`, the simulated
    chase on a fair single-zero wheel, or with `pockets` on a wheel of that many (38: a double-zero
    wheel, whose 00 every rung misses).

    Raises ExactSkipped, saying why and over how many balances, instead of solving past `budget`;
    `progress(done, total)` is told how many of the balances are solved.
    """
    return solve(Chase(base_unit, initial_balance, goal, max_loss), budget=budget, progress=progress, pockets=pockets)


def solve(chase: Chase, *, budget: Budget | None = None, progress=None, pockets: int = POCKETS) -> Forecast:
    """`forecast` of a chase already read in."""
    budget = budget or _DEFAULT_BUDGET
    if not chase.plays(chase.start):
        at_goal = chase.start >= chase.target
        return settle(
            chase,
            goal=float(at_goal),
            loss_limit=float(not at_goal),
            misses=0.0,
            spins=0.0,
            cents=[chase.start_cents],
            chances=[1.0],
            balances=1,
            together=1,
        )
    if chase.base_unit == 0:
        # The balance never moves: every cycle plays all 36 steps and a win starts it over.
        return settle(
            chase,
            goal=0.0,
            loss_limit=0.0,
            misses=1.0,
            spins=ladder(pockets).spins_within[-1] / ladder(pockets).reach[-1],
            cents=[chase.start_cents],
            chances=[1.0],
            balances=1,
            together=1,
        )
    unit = chase.unit_cents
    if unit is not None:
        with held_interrupts():  # numpy's and scipy's compiled modules (see files.interrupts)
            from .unit_balances import solve_unit_balances

        return solve_unit_balances(chase, unit, budget, progress, pockets)
    with held_interrupts():
        from .cent_balances import solve_cent_balances

    return solve_cent_balances(chase, budget.start(progress), pockets=pockets)


def wilson_interval(share: float, runs: int, z: float = Z95) -> tuple[float, float]:
    """95% confidence interval of a chance estimated as `share` of `runs` independent runs."""
    centre = (share + z * z / (2 * runs)) / (1 + z * z / runs)
    half = z * math.sqrt(share * (1 - share) / runs + z * z / (4 * runs * runs)) / (1 + z * z / runs)
    return max(0.0, centre - half), min(1.0, centre + half)
