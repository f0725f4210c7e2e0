"""The exact solve over balances in cents: a base unit finer than a cent, or any unit at a table
that hands half a stake back on a zero.

How often the chase starts a cycle at each balance (its visits) solves (I - P^T) visits = [start],
with P[i, j] the chance that a cycle from i wins its way to j. Rounding after every stake and
every win depends on the balance's own digits, so each reachable balance's cycle is played out
on its own; a compiled module (`_cent_balances`) does that and the solve, in a few hundred bytes a
balance at most:

- a search plays out the cycle of every balance the start reaches, once, in about ascending order
  of balance, and keeps where each of its wins lands. Balances 50 cents apart mostly round alike,
  so most cycles are a kept cycle shifted (checked bit by bit), and keep only its pattern;
- where no win lands more than four balances below its cycle's start and the balances are dense
  (0.015 and 0.005 from 100), the system is solved as one band, by Gaussian elimination down the
  balances in order;
- otherwise Tarjan's algorithm groups the balances that reach one another (strongly connected
  components) and orders the groups so that every win lands in its own group or a later one,
  and the groups are solved in that order: a group of one at once, a larger group by
  Gauss-Seidel sweeps over its balances in the order of their amounts. A win lands below its
  cycle's start only through rounding, and rarely, so each sweep leaves undone only what those
  few wins hand back, and the sweeps stop once that is below 2**-54 of what came into the group.

Visits below 2**-90, which nothing a result shows can tell from zero, are not played on, and the
search stops at a horizon above which all the cycles together start with a chance below 2**-90
(a tail bound on the chase's climb, `cent_balances/climb_horizon.hpp`): a goal far above the start
costs no more than one at the horizon. Every result agrees with a direct sparse solve (the
tests' reference) to far better than 1e-12.
"""

import numpy as np

from ..rules import POCKETS
from ._cent_balances import solve as solve_in_cents
from .chase import Allowance, Chase
from .cycle import ladder
from .moves import CREDIT_SLOT, CREDITS, ZERO_SHARE, Moves, half_back
from .outcome import Forecast, settle


def _ladder(pockets: int) -> tuple:
    cycle = ladder(pockets)
    chances = (cycle.win_at, cycle.reach, cycle.spins_within)
    return (CREDITS, CREDIT_SLOT, *(tuple(table.tolist()) for table in chances))


def solve_cent_balances(chase: Chase, allowance: Allowance, *, half: bool = False, pockets: int = POCKETS) -> Forecast:
    """The chase of `chase`, whose start plays, on a wheel of `pockets`; `half`: at a table that
    hands half a stake back on a zero at step 0 (a single-zero table)."""
    moves = Moves.around(chase, half, allowance.budget)
    fine = moves.stride == 1

    def searched(done: int, found: int) -> None:
        allowance.budget.admit_reached(found, fine)
        allowance.advance(done, found)

    goal, loss_limit, misses, spins, cycles, reached, together, cents, chances = solve_in_cents(
        (moves.low, moves.stride, moves.size, moves.first, moves.last, moves.index(chase.start_cents)),
        (chase.base_unit, chase.bet, chase.floor, chase.target),
        (half_back(chase), ZERO_SHARE) if half else None,
        _ladder(pockets),
        (moves.stake_shift, *moves.land_shift),
        searched,
        allowance.advance,
    )
    allowance.done(reached)
    return settle(
        chase,
        goal=goal,
        loss_limit=loss_limit,
        misses=misses,
        spins=spins,
        cents=np.frombuffer(cents, dtype=np.int64),
        chances=np.frombuffer(chances, dtype=np.float64),
        balances=reached,
        together=together,
        cycles=cycles,
    )
