"""Where one cycle of a chase can go, for many cycle-start balances at once.

Inside a cycle the balance after a stake is `round(balance - base_unit, 2)` and a win lands at
`round(balance + k * base_unit, 2)` for the rung's credit k: functions of the balance alone,
whatever the step. Where the exact amount moved, in hundredths, is far from half a cent, the
float error of any balance in range cannot carry it across one, and the move is the same whole
number of cents from every balance. Only a move of an odd half cent (a base unit of 0.125, 0.015,
2.675 or 0.005 and every odd credit of it) is settled by the balance's own float error; those
are rounded one by one, exactly as Python rounds. A stake of that kind is worked out once per
balance of a window, every balance that the cycles played so far can stake from, grown downwards
as the chase reaches lower; a win of that kind only where a cycle played lands it. The balances
that play are one range, since both of the chase's comparisons only grow with the balance.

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
from dataclasses import dataclass

import numpy as np

from ..rules import HALF_BACK_SHARE, POCKETS
from .chase import Chase
from .cycle import COVERED, CREDIT, REACH, SPINS_WITHIN, STEPS, WIN_AT
from .hundredths import round_hundredths

_CREDITS = sorted(set(CREDIT.tolist()))
_CREDIT_SLOT = np.array([_CREDITS.index(credit) for credit in CREDIT.tolist()])
# Of the chance of getting past step 0, the share that came through the zero: one of the pockets
# that miss the first rung.
ZERO_SHARE = 1 / (POCKETS - int(COVERED[0]))
NOT_PLAYED = -2  # a win column of a step that the path did not play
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


def _runs(slots) -> list[tuple[int, int, int]]:
    """(first, end, slot) of each run of consecutive steps with the same credit."""
    runs, first = [], 0
    for step in range(1, len(slots) + 1):
        if step == len(slots) or slots[step] != slots[first]:
            runs.append((first, step, int(slots[first])))
            first = step
    return runs


class Moves:
    """The stake and the win landings of the balances of the lattice from `low` cents up, `size`
    balances, as lattice indices. The range holds every move of a balance that plays."""

    def __init__(self, chase: Chase, low: int, size: int, stride: int):
        self.chase, self.low, self.size, self.stride = chase, low, size, stride
        self.first, self.last = self._playing()
        largest = max(abs(low), abs(low + stride * size)) / 100
        self.stake_shift = self._shift(-chase.base_unit, largest)
        self.land_shift = [self._shift(k * chase.base_unit, largest) for k in _CREDITS]
        # The deepest a cycle can stake down, in lattice indices.
        self.depth = STEPS * (int(math.ceil(chase.base_unit * 100 / stride)) + 1) + 2
        self.window = self.last + 1  # the stake is known from here up to the last balance that plays
        self.stakes = np.empty(0, dtype=np.int32)
        # Every path only stakes down from a balance that plays, so its wins land below these.
        if self.last + max((shift for shift in self.land_shift if shift is not None), default=0) >= size:
            raise ArithmeticError("a move of a balance that plays left the range of balances")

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

    def index(self, cents) -> np.ndarray:
        """Lattice indices of `cents`, -1 outside the range."""
        offset = np.asarray(cents, dtype=np.int64) - self.low
        if self.stride > 1 and (offset % self.stride).any():
            raise ArithmeticError("a move left the lattice of the chase's balances")
        at = offset // self.stride
        return np.where((at >= 0) & (at < self.size), at, -1).astype(np.int32)

    def cents(self, index) -> np.ndarray:
        return self.low + self.stride * np.asarray(index, dtype=np.int64)

    def plays(self, at) -> np.ndarray:
        return (at >= self.first) & (at <= self.last)

    def cover(self, lowest: int) -> None:
        """Works out the stake of every balance that a cycle from `lowest` up can stake from."""
        if self.stake_shift is not None:
            return
        need = max(self.first, lowest - self.depth)
        if need >= self.window:
            return
        # Twice as far down as the window reaches, at least, so that it grows a few times only.
        below = max(self.first, min(need, self.window - (self.last + 1 - self.window)))
        at = np.arange(below, self.window)
        stake = self.index(round_hundredths(self.cents(at) / 100 - self.chase.base_unit))
        if (stake < 0).any():
            raise ArithmeticError("a move of a balance that plays left the range of balances")
        self.stakes = np.concatenate((stake, self.stakes))
        self.window = below

    def forget_stakes(self) -> None:
        """Frees the stakes worked out, once no more cycles are to be played."""
        self.stakes = np.empty(0, dtype=np.int32)
        self.window = self.last + 1

    def stake(self, at: np.ndarray) -> np.ndarray:
        """The balance after a stake from `at`; anything in range where `at` does not play."""
        if self.stake_shift is not None:
            return np.maximum(at + self.stake_shift, 0)
        return np.take(self.stakes, at - self.window, mode="clip")

    def land(self, slot: int, at: np.ndarray) -> np.ndarray:
        """Where a win of credit `_CREDITS[slot]` lands from the staked balances `at`."""
        shift = self.land_shift[slot]
        if shift is not None:
            return at + shift
        landed = self.index(round_hundredths(self.cents(at) / 100 + _CREDITS[slot] * self.chase.base_unit))
        if (landed < 0).any():
            raise ArithmeticError("a win of a balance that plays left the range of balances")
        return landed


@dataclass
class Cycles:
    """The cycles from some playing cycle starts, played out. Per cycle (row): where each win
    lands (`wins`, lattice indices, NOT_PLAYED where its step was not played) with the chance
    `win_chances` of each column; where each path ends unwon (`ends`, cents), with what chance
    and whether after 36 misses; and the expected spins."""

    wins: np.ndarray
    win_chances: np.ndarray
    ends: np.ndarray
    end_chances: np.ndarray
    end_full: np.ndarray
    spins: np.ndarray

    def only(self, kept: np.ndarray) -> "Cycles":
        """The cycles of the rows `kept`."""
        rows = (self.wins, self.ends, self.end_chances, self.end_full, self.spins)
        wins, ends, end_chances, end_full, spins = (part[kept] for part in rows)
        return Cycles(wins, self.win_chances, ends, end_chances, end_full, spins)


def _walk(moves: Moves, before, alive, staked, steps):
    """Plays the steps `steps` (a range) of paths whose balance before the first is `before`
    (lattice indices), `alive` where that first step is played and `staked` the balance after
    its stake. Gives the win landings (n x steps, NOT_PLAYED where a step is not played),
    whether each step is played, how many are, and the balance after the last stake."""
    count = len(steps)
    path = np.empty((count, before.size), dtype=np.int32)
    path[0] = staked
    for row in range(1, count):
        path[row] = moves.stake(path[row - 1])
    # A path plays its steps up to the first balance that does not play.
    stops = np.empty((count, before.size), dtype=bool)
    stops[0] = ~alive
    if count > 1:
        np.logical_not(moves.plays(path[:-1]), out=stops[1:])
    taken = np.where(stops.any(axis=0), stops.argmax(axis=0), count)
    played = np.arange(count)[:, None] < taken[None, :]
    wins = np.empty((count, before.size), dtype=np.int32)
    for first, end, slot in _runs(_CREDIT_SLOT[steps.start : steps.stop]):
        wins[first:end] = moves.land(slot, path[first:end])
    np.copyto(wins, NOT_PLAYED, where=~played)
    after = np.where(taken > 0, path[np.maximum(taken - 1, 0), np.arange(before.size)], before)
    return wins.T, played.T, taken, after


def play_cycles(moves: Moves, starts: np.ndarray, half: bool) -> Cycles:
    """The cycles from the lattice indices `starts`, every one of which plays."""
    chase = moves.chase
    n = starts.size
    moves.cover(int(starts.min(initial=moves.last)))
    every = np.ones(n, dtype=bool)
    if not half:
        wins, played, taken, after = _walk(moves, starts, every, moves.stake(starts), range(STEPS))
        return Cycles(
            wins,
            WIN_AT.copy(),
            moves.cents(after)[:, None],
            REACH[taken][:, None],
            (taken == STEPS)[:, None],
            SPINS_WITHIN[taken],
        )
    # Step 0, then the path after any other miss and the path after a zero.
    first = moves.stake(starts)
    win_first = moves.land(_CREDIT_SLOT[0], first)[:, None]
    later = range(1, STEPS)
    plain, plain_played, plain_taken, plain_after = _walk(moves, first, moves.plays(first), moves.stake(first), later)
    held = moves.cents(first) / 100 + half_back(chase)  # the unrounded balance after a zero
    plays = (held - chase.bet >= chase.floor) & (held < chase.target)
    staked = moves.index(round_hundredths(held - chase.base_unit))
    if (plays & (staked < 0)).any():
        raise ArithmeticError("a stake after a zero left the range of balances")
    zero, zero_played, zero_taken, zero_after = _walk(moves, first, plays, np.maximum(staked, 0), later)
    # A path that the loss limit stops at once ends on the unrounded balance, in whole cents.
    zero_ends = np.where(zero_taken > 0, moves.cents(zero_after), np.rint(held * 100).astype(np.int64))
    other = 1.0 - ZERO_SHARE
    return Cycles(
        np.concatenate((win_first, plain, zero), axis=1),
        np.concatenate((WIN_AT[:1], other * WIN_AT[1:], ZERO_SHARE * WIN_AT[1:])),
        np.stack((moves.cents(plain_after), zero_ends), axis=1),
        np.stack((other * REACH[1 + plain_taken], ZERO_SHARE * REACH[1 + zero_taken]), axis=1),
        np.stack((plain_taken == STEPS - 1, zero_taken == STEPS - 1), axis=1),
        1.0 + other * (SPINS_WITHIN[1 + plain_taken] - 1.0) + ZERO_SHARE * (SPINS_WITHIN[1 + zero_taken] - 1.0),
    )
