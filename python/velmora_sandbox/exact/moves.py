"""Where one cycle of a chase can go, for many cycle-start balances at once.

Inside a cycle the balance after a stake is `round(balance - base_unit, 2)` and a win lands at
`round(balance + k * base_unit, 2)` for the rung's credit k: functions of the balance alone,
whatever the step. So each is worked out once per balance of a range (one rounding, exactly
Python's), and a cycle is a walk through those tables, at most 36 lookups deep.

Balances are whole hundredths on a lattice `low + i * stride` cents: every cent for a base unit
finer than a cent, only the common divisor of the unit, the start and the half-back otherwise.

At a table with the half-back rule a zero at step 0 hands back `round(0.5 * base_unit, 2)`, added
without rounding. That one balance is not whole hundredths, so its loss-limit test and the stake
that follows are worked out from the very float the strategy holds; from there the walk is on the
lattice again. A cycle then forks after step 0: the path after a zero (1 of the 19 pockets that miss
the first half) and the path after any other miss.
"""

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
    """The stake and the win landings of every balance of the lattice from `low` cents up,
    `size` balances, as lattice indices. The range holds every move of a balance that plays."""

    def __init__(self, chase: Chase, low: int, size: int, stride: int):
        self.chase, self.low, self.size, self.stride = chase, low, size, stride
        balance = self.cents(np.arange(size)) / 100
        self.plays = (balance - chase.bet >= chase.floor) & (balance < chase.target)
        self.stake = self.index(round_hundredths(balance - chase.base_unit))
        # A win is settled after the stake, so each credit's table is read at the staked balance.
        self.lands = np.stack([self.index(round_hundredths(balance + k * chase.base_unit)) for k in _CREDITS])
        staked = self.stake[self.plays]
        if (staked < 0).any() or (self.lands[:, staked] < 0).any():
            raise ArithmeticError("a move of a balance that plays left the range of balances")
        # Balances that do not play are never staked from: their moves are only kept in range.
        np.maximum(self.stake, 0, out=self.stake)
        np.maximum(self.lands, 0, out=self.lands)

    def index(self, cents) -> np.ndarray:
        """Lattice indices of `cents`, -1 outside the range."""
        offset = np.asarray(cents, dtype=np.int64) - self.low
        if self.stride > 1 and (offset % self.stride).any():
            raise ArithmeticError("a move left the lattice of the chase's balances")
        at = offset // self.stride
        return np.where((at >= 0) & (at < self.size), at, -1).astype(np.int32)

    def cents(self, index) -> np.ndarray:
        return self.low + self.stride * np.asarray(index, dtype=np.int64)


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


def _walk(moves: Moves, before, alive, staked, steps):
    """Plays the steps `steps` (a range) of paths whose balance before the first is `before`
    (lattice indices), `alive` where that first step is played and `staked` the balance after
    its stake. Gives the win landings (n x steps, NOT_PLAYED where a step is not played),
    whether each step is played, how many are, and the balance after the last stake."""
    count = len(steps)
    path = np.empty((count, before.size), dtype=np.int32)
    path[0] = staked
    for row in range(1, count):
        np.take(moves.stake, path[row - 1], out=path[row])
    # A path plays its steps up to the first balance that does not play.
    stops = np.empty((count, before.size), dtype=bool)
    stops[0] = ~alive
    if count > 1:
        np.logical_not(np.take(moves.plays, path[:-1]), out=stops[1:])
    taken = np.where(stops.any(axis=0), stops.argmax(axis=0), count)
    played = np.arange(count)[:, None] < taken[None, :]
    wins = np.empty((count, before.size), dtype=np.int32)
    for row, step in enumerate(steps):
        np.take(moves.lands[_CREDIT_SLOT[step]], path[row], out=wins[row])
    np.copyto(wins, NOT_PLAYED, where=~played)
    after = np.where(taken > 0, path[np.maximum(taken - 1, 0), np.arange(before.size)], before)
    return wins.T, played.T, taken, after


def play_cycles(moves: Moves, starts: np.ndarray, half: bool) -> Cycles:
    """The cycles from the lattice indices `starts`, every one of which plays."""
    chase = moves.chase
    n = starts.size
    every = np.ones(n, dtype=bool)
    if not half:
        wins, played, taken, after = _walk(moves, starts, every, moves.stake[starts], range(STEPS))
        return Cycles(
            wins,
            WIN_AT.copy(),
            moves.cents(after)[:, None],
            REACH[taken][:, None],
            (taken == STEPS)[:, None],
            SPINS_WITHIN[taken],
        )
    # Step 0, then the path after any other miss and the path after a zero.
    first = moves.stake[starts]
    win_first = moves.lands[_CREDIT_SLOT[0], first][:, None]
    later = range(1, STEPS)
    plain, plain_played, plain_taken, plain_after = _walk(moves, first, moves.plays[first], moves.stake[first], later)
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
