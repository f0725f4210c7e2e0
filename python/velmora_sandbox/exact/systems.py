"""The betting systems players ask about, each a small state machine over the balance.

A system is what `system_solve.solve_system` explores. It has

- `name`, what the comparison calls it;
- `start`, its first state: anything hashable (a number, a tuple), and only finitely many of them
  may be reached while the balance stays between the loss limit and the goal;
- `bet(state, balance)`: the `Bet` it places from that state with that balance (in cents), or
  None when it stops of its own accord;
- `after_win(state)` and `after_miss(state)`: its next state. A zero that hands half an even-money
  stake back is a miss, unless the system has `after_half_back(state)` for it. Labouchère and
  Oscar's Grind keep count of money (a line still to win, a series' profit), and counting a full
  miss there would tie the count to losses the balance never took, with no end to its states.
  Oscar's Grind counts the half it lost; Labouchère writes it nowhere (halves would split the line
  into far more states than whole units), so its line never asks to win back more than the
  balance lost, and stays finite.

The solve, not the system, keeps the loss limit: a stake larger than what is left above it ends
the play there (the system's next bet would break the limit), and reaching the goal ends it too.
A stake the table does not take (above its maximum for the kind) is the system's own business:
each system here says what its rule does then, and none asks for such a stake.

Stakes are whole multiples of the system's `unit`, in cents.
"""

import math
from dataclasses import dataclass
from typing import Hashable, Protocol

from .best_play import BET_KINDS, BetKind

KINDS = {kind.name: kind for kind in BET_KINDS}
EVEN_MONEY = BET_KINDS[0]


@dataclass(frozen=True)
class Bet:
    kind: BetKind
    stake: int  # cents


class System(Protocol):
    name: str
    start: Hashable

    def bet(self, state, balance: int) -> Bet | None: ...

    def after_win(self, state) -> Hashable: ...

    def after_miss(self, state) -> Hashable: ...


def most_units(unit: int, table_max: int | None) -> int | None:
    """The most units of `unit` cents a stake may be at a table maximum of `table_max` cents."""
    return None if table_max is None else max(1, table_max // unit)


@dataclass(frozen=True)
class Flat:
    """One unit on the same bet every spin."""

    unit: int
    kind: BetKind = EVEN_MONEY
    start: Hashable = 0

    @property
    def name(self) -> str:
        return f"flat on {self.kind.name}"

    def bet(self, state, balance):
        return Bet(self.kind, self.unit)

    def after_win(self, state):
        return 0

    def after_miss(self, state):
        return 0


@dataclass(frozen=True)
class Martingale:
    """Doubles the stake after every miss, and starts over at one unit after a win, after `cap`
    misses in a row, or when the doubled stake is more than the table takes."""

    unit: int
    cap: int = 10  # the most bets in one run of doublings
    table_max: int | None = None  # cents
    kind: BetKind = EVEN_MONEY
    start: Hashable = 0  # misses in a row

    @property
    def name(self) -> str:
        return f"Martingale, runs of up to {self.cap} bets"

    def bet(self, state, balance):
        return Bet(self.kind, self.unit << state)

    def after_win(self, state):
        return 0

    def after_miss(self, state):
        most = most_units(self.unit, self.table_max)
        doubled = state + 1
        if doubled >= self.cap or (most is not None and 1 << doubled > most):
            return 0
        return doubled


@dataclass(frozen=True)
class Paroli:
    """Reverse Martingale: doubles the stake after every win, and starts over at one unit after a
    miss, after `wins` wins in a row (pocketing them), or when the doubled stake is more than the
    table takes."""

    unit: int
    wins: int = 3
    table_max: int | None = None
    kind: BetKind = EVEN_MONEY
    start: Hashable = 0  # wins in a row

    @property
    def name(self) -> str:
        return f"Paroli, {self.wins} wins in a row"

    def bet(self, state, balance):
        return Bet(self.kind, self.unit << state)

    def after_win(self, state):
        most = most_units(self.unit, self.table_max)
        doubled = state + 1
        if doubled >= self.wins or (most is not None and 1 << doubled > most):
            return 0
        return doubled

    def after_miss(self, state):
        return 0


@dataclass(frozen=True)
class DAlembert:
    """One unit more after a miss, one less after a win (never below one), never more than the
    table takes."""

    unit: int
    table_max: int | None = None
    kind: BetKind = EVEN_MONEY
    start: Hashable = 1  # units staked

    name = "D'Alembert"

    def bet(self, state, balance):
        return Bet(self.kind, self.unit * state)

    def after_win(self, state):
        return max(1, state - 1)

    def after_miss(self, state):
        most = most_units(self.unit, self.table_max)
        return state + 1 if most is None or state < most else state


def fibonacci(index: int) -> int:
    """1, 1, 2, 3, 5, ...: the stake in units at each index of the Fibonacci system."""
    low, high = 1, 1
    for _ in range(index):
        low, high = high, low + high
    return low


@dataclass(frozen=True)
class Fibonacci:
    """Stakes along 1, 1, 2, 3, 5, 8 units: one step on after a miss, two steps back after a win;
    it stays at the last step the table takes."""

    unit: int
    table_max: int | None = None
    kind: BetKind = EVEN_MONEY
    start: Hashable = 0  # index into the sequence

    name = "Fibonacci"

    def bet(self, state, balance):
        return Bet(self.kind, self.unit * fibonacci(state))

    def after_win(self, state):
        return max(0, state - 2)

    def after_miss(self, state):
        most = most_units(self.unit, self.table_max)
        return state + 1 if most is None or fibonacci(state + 1) <= most else state


@dataclass(frozen=True)
class Labouchere:
    """A line of units: the stake is its first and last number added (the one number, when one is
    left). A win crosses both out, a miss writes the stake at the end; a crossed-out line has won
    its sum and a new line starts, as it does when the next stake is more than the table takes.

    What the line still asks to win is its sum, and each miss adds what it lost, so the line can
    never hold more than its start plus the loss limit and the goal: its states are finite."""

    unit: int
    line: tuple = (1, 2, 3)
    table_max: int | None = None
    kind: BetKind = EVEN_MONEY

    @property
    def start(self) -> Hashable:
        return self.line

    @property
    def name(self) -> str:
        return f"Labouchère {'-'.join(map(str, self.line))}"

    @staticmethod
    def units(line: tuple) -> int:
        return line[0] + line[-1] if len(line) > 1 else line[0]

    def bet(self, state, balance):
        return Bet(self.kind, self.unit * self.units(state))

    def after_win(self, state):
        return state[1:-1] or self.line

    def after_miss(self, state):
        return self._written(state, self.units(state))

    def after_half_back(self, state):
        return state

    def _written(self, state, lost):
        longer = state + (lost,)
        most = most_units(self.unit, self.table_max)
        return self.line if most is not None and self.units(longer) > most else longer


@dataclass(frozen=True)
class OscarsGrind:
    """Aims at one unit of profit a series: the stake stays after a miss and grows by a unit after
    a win, but never so far that a win would take the series past its one unit; once the series is
    one unit up a new one starts at one unit."""

    unit: int
    table_max: int | None = None
    kind: BetKind = EVEN_MONEY
    start: Hashable = (1, 0)  # (units staked, units the series is up)

    name = "Oscar's Grind"

    def bet(self, state, balance):
        return Bet(self.kind, self.unit * state[0])

    def after_win(self, state):
        stake, up = state
        up += stake * self.kind.odds
        if up >= 1:
            return self.start
        most = most_units(self.unit, self.table_max)
        # Whole units: a series half a unit down (after a half-back zero) stakes one to win it back.
        grown = min(stake + 1, math.ceil(1 - up))
        return (grown if most is None else min(grown, most), up)

    def after_miss(self, state):
        stake, up = state
        return (stake, up - stake)

    def after_half_back(self, state):
        stake, up = state
        return (stake, up - stake / 2)


@dataclass(frozen=True)
class Policy:
    """A play that bets by the balance alone (bold play, the best play): its bet at each point of
    a lattice of `point` cents from `base` cents up, as `best_play` solved it."""

    name: str
    base: int
    point: int
    unit: int  # cents per stake unit
    kinds: tuple  # per point: index into BET_KINDS, -1 where it bets nothing
    stakes: tuple  # per point: stake units
    start: Hashable = None

    def bet(self, state, balance):
        at = (balance - self.base) // self.point
        if not 0 <= at < len(self.kinds):
            return None
        if self.kinds[at] < 0:
            # Not even one unit is left above the loss limit: the smallest bet is one too many.
            return Bet(EVEN_MONEY, self.unit)
        return Bet(BET_KINDS[self.kinds[at]], self.stakes[at] * self.unit)

    def after_win(self, state):
        return None

    def after_miss(self, state):
        return None


def classic_systems(unit: int, *, table_max: dict, martingale_cap: int = 10, paroli_wins: int = 3, line=(1, 2, 3)):
    """The classic systems on even money with `unit` cents; `table_max`: the most each kind takes
    at the table, in cents, by kind name (a kind missing takes whatever the balance allows)."""
    most = table_max.get(EVEN_MONEY.name)
    return (
        Flat(unit),
        Martingale(unit, martingale_cap, most),
        Paroli(unit, paroli_wins, most),
        DAlembert(unit, most),
        Fibonacci(unit, most),
        Labouchere(unit, tuple(line), most),
        OscarsGrind(unit, most),
    )
