"""The exact outcome of the live chase, `Velmora_Strategy`, at a sandbox table.

The live chase stakes, settles and stops as the simulated chase does, with one difference at a
table with the half-back rule: a zero at step 0 hands back `round(0.5 * base_unit, 2)`, added to
the balance without rounding, and still counts as a miss. At any other table its outcome is the
simulated chase's (the sandbox's table always takes the bet, so no window is ever missed).

Every bet returns 36/37 of its stake on average, and the half-back adds a 37th of what it hands
back on each spin at step 0, one per cycle that plays; with amounts that need no rounding,

    expected net = (expected cycles * half_back - expected stakes) / 37.
"""

from ..rules import HALF_BACK_SHARE
from . import Forecast, solve
from .cent_balances import solve_cent_balances
from .chase import Budget, Chase
from .moves import half_back

__all__ = ["half_back_net", "live_forecast"]

_DEFAULT_BUDGET = Budget()


def live_forecast(
    base_unit, initial_balance, goal, max_loss, *, half_back_table: bool, budget: Budget | None = None, progress=None
) -> Forecast:
    """The outcome of `Velmora_Strategy` with these amounts; `half_back_table`: at a table that
    hands half a stake back on a zero at the first step. Raises ExactSkipped past `budget`."""
    chase = Chase(base_unit, initial_balance, goal, max_loss)
    if not half_back_table or not chase.plays(chase.start) or half_back(chase) == 0:
        # Another table, no spin played, or a rule that hands nothing back: the simulated chase's outcome.
        return solve(chase, budget=budget, progress=progress)
    return solve_cent_balances(chase, (budget or _DEFAULT_BUDGET).start(progress), half=True)


def half_back_net(result: Forecast, base_unit) -> float:
    """The expected net that the stakes and the half-backs of `result` add up to on average."""
    handed = round(HALF_BACK_SHARE * base_unit, 2)
    return (result.expected_cycles * handed - result.expected_staked) / 37
