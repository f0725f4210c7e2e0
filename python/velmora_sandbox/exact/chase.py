"""One simulated chase's amounts, rounded and compared exactly as the simulated chase does, and the
budget that an exact solve of it must keep to."""

import math
import time
from dataclasses import dataclass

from ..rules import LARGEST_AMOUNT

_PLAIN = (int, float)


def _plain(value) -> bool:
    return type(value) in _PLAIN and -LARGEST_AMOUNT <= value <= LARGEST_AMOUNT


def _check(name: str, value) -> None:
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise TypeError(f"{name} must be an int or a float, not {type(value).__name__}")
    if not math.isfinite(value):
        raise ValueError(f"{name} must be finite, not {value!r}")
    if abs(value) > LARGEST_AMOUNT:
        raise ValueError(f"{name} is too large for the exact solver: {value!r}")


class Chase:
    """`Velmora_Simulator(base_unit, initial_balance, goal, max_loss)` before its first spin.

    A balance is held as its whole hundredths (cents); `balance(cents)` is the Python number that
    the simulated chase holds for it, an int while the starting balance and the base unit are
    ints, otherwise the float that `round(x, 2)` gives.
    """

    def __init__(self, base_unit, initial_balance, goal, max_loss):
        if not (_plain(base_unit) and _plain(initial_balance) and _plain(goal) and _plain(max_loss)):
            for name, value in (
                ("base_unit", base_unit),
                ("initial_balance", initial_balance),
                ("goal", goal),
                ("max_loss", max_loss),
            ):
                _check(name, value)
        if base_unit < 0:
            raise ValueError(f"base_unit must not be negative, not {base_unit!r}")
        self.base_unit = base_unit
        initial = round(initial_balance, 2)
        self.start = round(initial, 2)
        max_loss = round(max_loss, 2)
        goal = round(goal, 2)
        self.bet = round(base_unit, 2)
        rounded = (("base_unit", self.bet), ("initial_balance", self.start), ("goal", goal), ("max_loss", max_loss))
        if not all(_plain(value) for _, value in rounded):
            # A number type's own round() may give anything: what the chase holds is checked too.
            for name, value in rounded:
                _check(f"round({name}, 2)", value)
        self.floor = initial - max_loss
        self.target = initial + goal
        self.whole = isinstance(self.start, int) and isinstance(base_unit, int)
        self.start_cents = self.start * 100 if isinstance(self.start, int) else round(self.start * 100)

    def balance(self, cents: int):
        return cents // 100 if self.whole else cents / 100

    def plays(self, balance) -> bool:
        """Whether the chase stakes another spin from `balance`."""
        return balance - self.bet >= self.floor and balance < self.target

    @property
    def unit_cents(self) -> int | None:
        """The base unit in whole cents, or None when it is finer (0.125, 0.015)."""
        if isinstance(self.base_unit, int):
            return self.base_unit * 100
        cents = round(self.base_unit * 100)
        return cents if cents / 100 == self.base_unit else None


class ExactSkipped(Exception):
    """The exact solve was not done, or given up, to keep within its budget."""

    def __init__(self, reason: str, balances: int):
        super().__init__(reason)
        self.reason = reason
        self.balances = balances


@dataclass(frozen=True)
class Budget:
    """How large and how long an exact solve may get before it is skipped instead."""

    balances: int = 3_000_000
    # A base unit finer than a cent (or any unit at a half-back table) keeps where every win of a
    # reachable balance lands and searches that graph for balances that reach one another, about
    # two hundred and fifty bytes a balance at the peak.
    fine_balances: int = 300_000
    seconds: float = 60.0

    def admit(self, balances: int, fine: bool = False) -> None:
        """Refuses a solve over more balances than the limit (`fine`: for a unit finer than a cent)."""
        if not fine and balances > self.balances:
            raise ExactSkipped(
                f"the chase can reach {balances:,} balances, more than the limit of {self.balances:,}", balances
            )
        if fine and balances > self.fine_balances:
            raise ExactSkipped(
                f"with a base unit finer than a cent the chase spans {balances:,} "
                f"balances, more than the limit of {self.fine_balances:,} for such "
                f"a unit",
                balances,
            )

    def admit_span(self, balances: int) -> None:
        """Refuses a solve whose range of balances, a few bytes each, is over the limit."""
        if balances > self.balances:
            raise ExactSkipped(
                f"the chase spans {balances:,} balances, more than the limit of {self.balances:,}", balances
            )

    def admit_reached(self, balances: int, fine: bool) -> None:
        """Refuses a solve, as it searches, once it holds more balances than the limit (`fine`:
        for a unit finer than a cent): those it has reached, and those it played ahead of need."""
        limit = self.fine_balances if fine else self.balances
        if balances > limit:
            unit = " for a base unit finer than a cent" if fine else ""
            raise ExactSkipped(
                f"the search for the balances the chase can reach passed the limit of {limit:,}{unit}", balances
            )

    def start(self, progress=None) -> "Allowance":
        return Allowance(self, time.monotonic() + self.seconds, progress)


class Allowance:
    """One solve's budget in use: refuses a size over the limit, gives up past the deadline, and
    tells the progress hook `progress(done, total)` how far it has got, in balances."""

    __slots__ = ("budget", "deadline", "progress")

    def __init__(self, budget: Budget, deadline: float, progress):
        self.budget = budget
        self.deadline = deadline
        self.progress = progress

    def done(self, total: int) -> None:
        if self.progress is not None:
            self.progress(total, total)

    def advance(self, done: int, total: int) -> None:
        if self.progress is not None:
            self.progress(done, total)
        if time.monotonic() > self.deadline:
            raise ExactSkipped(
                f"solving took longer than the {self.budget.seconds:g} s allowed "
                f"({done:,} of {total:,} balances played out)",
                total,
            )
