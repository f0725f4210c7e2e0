"""Bet spots of a single-zero layout, with the host's numbering of each kind of spot.

Rows hold 3r - 2, 3r - 1, 3r. Dozen d covers 12d - 11 to 12d; six-line k covers streets k and
k + 1; a square is named by its lowest number q; street t covers 3t - 2 to 3t.
"""

import functools
import operator
from typing import NamedTuple


class Spot(NamedTuple):
    """A tuple, so that the ledger's book, keyed by spot, hashes it in C at every chip placed."""

    name: str
    numbers: frozenset
    odds: int  # paid odds:1, the stake handed back on top

    @property
    def even_money(self) -> bool:
        return self.odds == 1


def _kept(make):
    """`make`, with the spot of each plain int (or pair of them) made once: the strategy names
    the same few spots at every spin. Any other argument (a bool, another int-like type) goes
    the long way, to be checked and named as given."""
    made: dict = {}

    @functools.wraps(make)
    def spot(number, *more) -> Spot:
        if type(number) is not int or (more and type(more[0]) is not int):
            return make(number, *more)
        key = (number, *more) if more else number
        found = made.get(key)
        if found is None:
            found = made[key] = make(number, *more)
        return found

    return spot


def _whole(value, what: str) -> int:
    try:
        return operator.index(value)
    except TypeError:
        raise TypeError(f"{what} must be an int, not {type(value).__name__}") from None


def _span(first: int, last: int) -> frozenset:
    return frozenset(range(first, last + 1))


@_kept
def half(which: int) -> Spot:
    first = 1 if which == 1 else 19
    name = "first half" if which == 1 else "second half"
    return Spot(f"{name} {first}-{first + 17}", _span(first, first + 17), 1)


@_kept
def dozen(d) -> Spot:
    d = _whole(d, "a dozen")
    if not 1 <= d <= 3:
        raise ValueError(f"there is no dozen {d}; dozens are 1 to 3")
    return Spot(f"dozen {12 * d - 11}-{12 * d}", _span(12 * d - 11, 12 * d), 2)


@_kept
def six_line(k) -> Spot:
    k = _whole(k, "a six-line")
    if not 1 <= k <= 11:
        raise ValueError(f"there is no six-line {k}; six-lines are 1 to 11")
    return Spot(f"six-line {3 * k - 2}-{3 * k + 3}", _span(3 * k - 2, 3 * k + 3), 5)


@_kept
def square(q) -> Spot:
    q = _whole(q, "a square")
    if not (1 <= q <= 32 and q % 3 != 0):
        raise ValueError(f"there is no square with lowest number {q}")
    return Spot(f"square {q}-{q + 1}-{q + 3}-{q + 4}", frozenset({q, q + 1, q + 3, q + 4}), 8)


@_kept
def street(t) -> Spot:
    t = _whole(t, "a street")
    if not 1 <= t <= 12:
        raise ValueError(f"there is no street {t}; streets are 1 to 12")
    return Spot(f"street {3 * t - 2}-{3 * t}", _span(3 * t - 2, 3 * t), 11)


@_kept
def split(a, b) -> Spot:
    a, b = _whole(a, "a split number"), _whole(b, "a split number")
    side_by_side = b == a + 1 and a % 3 != 0
    one_above = b == a + 3
    if not (1 <= a and b <= 36 and (side_by_side or one_above)):
        raise ValueError(f"{a} and {b} are not neighbours on the layout")
    return Spot(f"split {a}/{b}", frozenset({a, b}), 17)


@_kept
def straight(n) -> Spot:
    n = _whole(n, "a number")
    if not 0 <= n <= 36:
        raise ValueError(f"there is no pocket {n}; pockets are 0 to 36")
    return Spot(f"straight up {n}", frozenset({n}), 35)
