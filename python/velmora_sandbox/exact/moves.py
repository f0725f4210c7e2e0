"""Where one cycle of a chase can go: the lattice of balances it moves on, and which of its moves
are the same from every balance.

Inside a cycle the balance after a stake is `round(balance - base_unit, 2)` and a win lands at
`round(balance + k * base_unit, 2)` for the rung's credit k: functions of the balance alone,
whatever the step. Where the exact amount moved, in hundredths, is far from half a cent, the
float error of any balance in range cannot carry it across one, and the move is the same whole
number of cents from every balance. Only a move of an odd half cent (a base unit of 0.125, 0.015,
2.675 or 0.005 and every odd credit of it) is settled by the balance's own float error; the solve
rounds those balance by balance, exactly as Python rounds. The balances that play are one range,
since both of the chase's comparisons only grow with the balance.

Balances are whole hundredths on a lattice `low + i * stride` cents: every cent for a base unit
finer than a cent, only the common divisor of the unit, the start and the half-back otherwise.

At a table with the half-back rule a zero at step 0 hands back `round(0.5 * base_unit, 2)`, added
without rounding. That one balance is not whole hundredths, so its loss-limit test and the stake
that follows are worked out from the very float the strategy holds; from there the walk is on the
lattice again. A cycle then forks after step 0: the path after a zero (1 of the 19 pockets that miss
the first half) and the path after any other miss.
"""

import bisect
import math

from ..rules import HALF_BACK_SHARE, POCKETS
from .chase import Budget, Chase
from .cycle import COVERED, CREDIT, STEPS

# The ladder's distinct credits, and the slot of each step's credit among them.
CREDITS = tuple(sorted(set(CREDIT.tolist())))
CREDIT_SLOT = tuple(CREDITS.index(credit) for credit in CREDIT.tolist())
# Of the chance of getting past step 0, the share that came through the zero: one of the pockets
# that miss the first rung.
ZERO_SHARE = 1 / (POCKETS - int(COVERED[0]))
# How far below a double's value its rounding error may reach, in units of the last place, with
# room to spare: a sum of two rounded terms, scaled by a hundred.
_SLACK = 8 * 2.0**-52


def half_back(chase: Chase) -> float:
    """What a zero at step 0 hands back at a half-back table."""
    return round(HALF_BACK_SHARE * chase.base_unit, 2)


def lattice_stride(chase: Chase, half: bool) -> int:
    unit = chase.unit_cents
    if unit is None:
        return 1
    cents = [unit, chase.start_cents]
    if half:
        cents.append(round(half_back(chase) * 100))
    return math.gcd(*cents) or 1


class Moves:
    """The balances of the lattice from `low` cents up, `size` of them, and the moves that are the
    same from each, as lattice indices. The range holds every move of a balance that plays."""

    def __init__(self, chase: Chase, low: int, size: int, stride: int):
        self.chase, self.low, self.size, self.stride = chase, low, size, stride
        self.first, self.last = self._playing()
        largest = max(abs(low), abs(low + stride * size)) / 100
        self.stake_shift = self._shift(-chase.base_unit, largest)
        self.land_shift = [self._shift(k * chase.base_unit, largest) for k in CREDITS]
        # Every path only stakes down from a balance that plays, so its wins land below these.
        if self.last + max((shift for shift in self.land_shift if shift is not None), default=0) >= size:
            raise ArithmeticError("a move of a balance that plays left the range of balances")

    @classmethod
    def around(cls, chase: Chase, half: bool, budget: Budget) -> "Moves":
        """The range of the chase of `chase` (`half`: at a half-back table), from a stake and some
        rounding below the lowest balance that plays to above any win from the highest."""
        stride = lattice_stride(chase, half)
        unit = chase.base_unit * 100
        margin = int(math.ceil(unit)) + STEPS
        low = int(math.floor((chase.floor + chase.bet) * 100)) - margin
        high = int(math.ceil(chase.target * 100 + STEPS * unit)) + STEPS
        start = chase.start_cents
        low = start - -(-(start - low) // stride) * stride
        size = (high - low) // stride + 1
        budget.admit_span(size)
        return cls(chase, low, size, stride)

    def _playing(self) -> tuple[int, int]:
        """The lowest and the highest lattice index that plays (last < first when none does)."""
        chase = self.chase

        def balance(at: int):
            return (self.low + self.stride * at) / 100

        def enough(at: int) -> bool:
            return balance(at) - chase.bet >= chase.floor

        def short(at: int) -> bool:
            return not balance(at) < chase.target

        indices = range(self.size)
        return bisect.bisect_left(indices, True, key=enough), bisect.bisect_left(indices, True, key=short) - 1

    def _shift(self, amount: float, largest: float) -> int | None:
        """The lattice indices every balance in range moves by `amount`, when the rounding of no
        balance can tell them apart; None when the balance's own float error settles it."""
        hundredths = 100.0 * amount
        slack = _SLACK * (100.0 * (largest + abs(amount)) + abs(hundredths))
        if abs(abs(hundredths - math.floor(hundredths)) - 0.5) <= slack + 1e-9:
            return None
        cents = math.floor(hundredths + 0.5)
        return cents // self.stride if cents % self.stride == 0 else None

    def index(self, cents: int) -> int:
        """The lattice index of a balance of `cents` (which is on the lattice)."""
        offset = cents - self.low
        if offset % self.stride:
            raise ArithmeticError("a move left the lattice of the chase's balances")
        return offset // self.stride
