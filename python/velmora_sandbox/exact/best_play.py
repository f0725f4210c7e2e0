"""The most often any play reaches the goal before the loss limit, and what that play costs.

Each spin the player puts one bet of any kind the wheel offers (even money, a dozen or column, a
six-line, a corner, a street, a split, a number straight up) of a whole number of stake units,
never more than what is left above the loss limit nor more than the table takes on that kind. On a
single-zero wheel every bet returns 36/37 of its stake on average (36/38 on a double-zero wheel,
whose 00 no bet on numbers covers), so no play wins on average; but for a goal and a loss limit
some plays reach the goal more often than others.

The balance is held as whole points above the loss limit: a point is one stake unit, or
half of one at a table that hands back half of an even-money stake on zero. From a balance x the
play reaches the goal with the largest chance V(x) that one bet and then the best play from where
it lands can give,

    V(x) = max over bets of  sum over outcomes of  chance * V(where it lands),

with V = 1 at and above the goal and V = 0 where no stake is left. Every play ends (each bet moves
the balance, which is bounded, and loses on average), so this has one solution. It is found by
policy iteration, starting from bold play: the value of the play is solved as a sparse linear
system, every bet is tried against it at every balance at once, and a balance changes its bet
where another beats it by more than a millionth of a millionth (to the best of those, the first
in the order above and the smallest stake on ties); when none does, no single bet improves on the
play anywhere, which in exact arithmetic makes it the best. Stakes larger than the smallest whose
win reaches the goal are left out: they win the same and lose more, and the best play's chance
never falls as the balance grows, so they are never better.
"""

from dataclasses import dataclass

import numpy as np
from numpy.lib.stride_tricks import sliding_window_view

from ..rules import BET_KIND_NAMES, LADDER, POCKETS
from .chase import ExactSkipped
from .sparse_factor import solve_chain

# A bet that beats the current play by no more than this is float noise, not an improvement.
IMPROVEMENT = 1e-12


@dataclass(frozen=True)
class BetKind:
    name: str
    covered: int  # numbers the bet covers, none of them zero
    odds: int  # paid odds:1, the stake handed back on top

    def chance(self, pockets: int = POCKETS) -> float:
        """The chance that the bet wins on a wheel of `pockets`."""
        return self.covered / pockets

    @property
    def even_money(self) -> bool:
        return self.odds == 1


# The chase's rungs are one bet of each kind, and a win credits the stake times 36 / covered.
BET_KINDS = tuple(BetKind(BET_KIND_NAMES[covered], covered, credit - 1) for covered, credit in dict.fromkeys(LADDER))
STRAIGHT_UP = BET_KINDS[-1]


@dataclass(frozen=True)
class PlayBudget:
    """How many bets (balance and stake, of every kind) one pass of the best-play solve may try,
    and over how many balances a single play may be solved."""

    bets: int = 6_000_000
    balances: int = 1_000_000

    def admit(self, points: "Points", limits=None) -> None:
        """Refuses a play over too many balances, and with `limits` a best play too large."""
        if points.target > self.balances:
            raise ExactSkipped(
                f"the play spans {points.target:,} balances, more than the limit of {self.balances:,}",
                points.target,
            )
        if limits is not None:
            bets = count_bets(points, limits)
            if bets > self.bets:
                # Every stake of every kind at every balance: the bets grow as the square of the
                # balances, which puts the largest play within the limit about here.
                most = int(points.target * (self.bets / bets) ** 0.5)
                raise ExactSkipped(
                    f"the best play would try {bets:,} bets over {points.target:,} balances at each pass, "
                    f"more than its limit of {self.bets:,}: it tries every stake of every kind at every "
                    f"balance, a count that grows as the square of the balances, and keeps to the limit "
                    f"up to about {most:,} balances",
                    points.target,
                )


def cents(amount) -> int:
    """Whole cents of an amount as the chase rounds it."""
    return round(round(amount, 2) * 100)


@dataclass(frozen=True)
class Points:
    """The balances a play can hold, as points above the loss limit."""

    point: int  # cents per point
    per_unit: int  # points per stake unit
    start: int  # points above the loss limit at the start
    target: int  # points above the loss limit at which the goal is reached
    half_back: bool  # zero hands back half of an even-money stake
    pockets: int = POCKETS  # of the wheel

    @classmethod
    def of(cls, balance, goal, max_loss, stake_unit, half_back: bool = False, pockets: int = POCKETS) -> "Points":
        unit = cents(stake_unit)
        if unit <= 0:
            raise ValueError(f"the stake unit must be at least a cent, not {stake_unit!r}")
        per_unit = 1
        if half_back:
            if unit % 2:
                raise ValueError(
                    "at a table that hands back half of an even-money stake on zero the stake unit "
                    f"must be a whole number of 2 cents, not {stake_unit!r}"
                )
            per_unit = 2
        point = unit // per_unit
        # The player can lose no more than the balance, whatever the loss limit says.
        reserve = min(cents(max_loss), cents(balance))
        start = max(0, reserve) // point
        return cls(point, per_unit, start, start + max(0, -(-cents(goal) // point)), half_back, pockets)

    @property
    def unit(self) -> int:
        return self.point * self.per_unit

    def moves(self, kind: BetKind, stake):
        """(chance, points moved) of each outcome of `stake` units on `kind` (an int, or an
        array of them)."""
        points = stake * self.per_unit
        chance = kind.chance(self.pockets)
        win = (chance, stake * kind.odds * self.per_unit)
        if self.half_back and kind.even_money:
            return win, (1 / self.pockets, -points // 2), (1 - chance - 1 / self.pockets, -points)
        return win, (1 - chance, -points)


@dataclass(frozen=True)
class Policy:
    """One bet per balance, for the balances 0 to target - 1 (kind -1 where no stake is left)."""

    kinds: np.ndarray
    stakes: np.ndarray  # stake units


@dataclass(frozen=True)
class Play:
    """A play from the start and how it ends: chance, expected net, spins and stakes."""

    name: str
    points: Points
    policy: Policy
    probability: float
    expected_net: float  # in the table's currency
    expected_spins: float
    expected_staked: float
    first_bet: tuple[BetKind, int] | None  # kind and stake in cents; None when no bet is made
    passes: int = 0  # of policy iteration, for the best play

    @property
    def max_loss(self) -> float:
        return self.points.start * self.points.point / 100

    @property
    def goal(self) -> float:
        return (self.points.target - self.points.start) * self.points.point / 100

    @property
    def ceiling(self) -> float:
        return ceiling(self.goal, self.max_loss, self.expected_net)


def ceiling(goal: float, max_loss: float, expected_net: float) -> float:
    """The most often a play with `expected_net` can reach `goal` before losing `max_loss`.

    It ends at least the goal up when it reaches it and at most the max loss down otherwise, so
    E[net] >= P * goal - (1 - P) * max loss. On a single-zero wheel, whose every bet loses a 37th
    of its stake on average, E[net] is -E[staked] / 37."""
    if not goal + max_loss > 0:
        return 1.0
    return min(1.0, max(0.0, (max_loss + expected_net) / (goal + max_loss)))


def stake_limits(points: Points, table_max: dict | None) -> list[int | None]:
    """The most stake units each kind takes, or None where only the balance limits it."""
    table_max = table_max or {}
    limits = []
    for kind in BET_KINDS:
        most = table_max.get(kind.name)
        limits.append(None if most is None else cents(most) // points.unit)
    return limits


def _stakes(points: Points, kind: BetKind, limit: int | None):
    """Per stake s: the balances that may put s units on `kind`, as a range lo..hi inclusive.

    A stake needs s units above the loss limit, and is left out once a win with s - 1 units
    already reaches the goal."""
    k, target = points.per_unit, points.target
    stake = 1
    while limit is None or stake <= limit:
        lo = max(k, stake * k)
        hi = target - 1 - (stake - 1) * kind.odds * k
        if lo > hi:
            return
        yield stake, lo, hi
        stake += 1


def count_bets(points: Points, limits) -> int:
    """How many bets one pass of the solve tries: the balances of every stake `_stakes` gives,
    added up for all stakes at once (the ranges narrow as the stake grows, to none)."""
    k, target = points.per_unit, points.target
    total = 0
    for kind, limit in zip(BET_KINDS, limits):
        stakes = np.arange(1, (target if limit is None else min(limit, target)) + 1, dtype=np.int64)
        widths = target - 1 - (stakes - 1) * kind.odds * k - np.maximum(k, stakes * k) + 1
        total += int(np.maximum(widths, 0).sum())
    return total


# The most bet values worked out at one go: a grid of this many floats stays in the cache.
_GRID = 1 << 17


def improving_bets(points: Points, limits, values: np.ndarray, margin: float):
    """At every balance, the best bet whose chance against `values` beats that balance's value by
    more than `margin`, first best kept: its kind (-1 where none does) and stake.

    For one kind, the balances and a run of stakes form a grid whose landings are windows of one
    padded array, so a whole grid is valued at once. Below the loss limit the padding is -inf,
    which rules out a stake larger than what is left; above the goal it is 1. A grid's balances
    past a stake's own range try stakes that overshoot the goal: legal bets, tried at no harm.
    """
    k, target = points.per_unit, points.target
    # No stake exceeds the target's points, and no win lands more than a straight-up win of
    # the largest stake past the goal.
    below = k * (target + 1)
    above = (STRAIGHT_UP.odds + 1) * k * (target + 1)
    padded = np.concatenate((np.full(below, -np.inf), values, np.ones(above)))
    best = values + margin
    kinds = np.full(target, -1, dtype=np.int8)
    stakes = np.zeros(target, dtype=np.int64)
    for index, (kind, limit) in enumerate(zip(BET_KINDS, limits)):
        ranges = list(_stakes(points, kind, limit))
        first = 0
        while first < len(ranges):
            stake, lo, hi = ranges[first]
            width = hi - lo + 1
            count = max(1, min(len(ranges) - first, _GRID // width))
            windows = sliding_window_view(padded, width)
            value = np.zeros((count, width))
            for chance, move in points.moves(kind, stake):
                # Row j stakes stake + j units: it lands `move` times (stake + j) / stake points away.
                step = move // stake
                begin = below + lo + move
                value += chance * windows[begin : begin + step * count : step]
            top = value.max(axis=0)
            better = np.flatnonzero(top > best[lo : hi + 1])
            if better.size:
                best[lo + better] = top[better]
                kinds[lo + better] = index
                stakes[lo + better] = stake + value[:, better].argmax(axis=0)
            first += count
    return kinds, stakes


@dataclass(frozen=True)
class _Solved:
    chance: np.ndarray
    spins: np.ndarray
    staked: np.ndarray  # cents
    net: np.ndarray  # cents


# A play's values are iterated until no balance's value moves by more than this share of it in one
# spin; what is left is at most this times the expected spins still to come.
SETTLED = 1e-15
_MOST_SWEEPS = 20_000


@dataclass(frozen=True)
class _Chain:
    """The chance of moving from balance `rows[i]` to `cols[i]` below the goal, for the bets a
    policy plays: the matrix of its chain, as its entries, row by row and along each row by
    column, the order in which a sparse matrix of them keeps them."""

    rows: np.ndarray
    cols: np.ndarray
    chances: np.ndarray
    size: int

    def step(self, values: np.ndarray) -> np.ndarray:
        """matrix @ values, for a vector or for each column of a matrix: each row's products
        added up in the order of its entries, as a sparse matrix of them adds them."""
        if values.ndim == 2:
            return np.stack([self.step(column) for column in values.T], axis=1)
        return np.bincount(self.rows, weights=self.chances * values[self.cols], minlength=self.size)

    def solve(self, given: np.ndarray) -> np.ndarray:
        """The solution of values = given + matrix @ values, factored."""
        return solve_chain(self.size, self.rows, self.cols, self.chances, given)


def _chain(points: Points, policy: Policy):
    """The chain that `policy` plays: the chance of moving between balances below the goal, of
    reaching the goal in one spin, and the expected points each balance's bet wins."""
    target = points.target
    none = np.zeros(0, dtype=np.int64)
    rows, cols, chances = [none], [none], [np.zeros(0)]
    goal = np.zeros(target)
    net = np.zeros(target)
    playing = policy.kinds >= 0
    balances = np.flatnonzero(playing)
    for index, kind in enumerate(BET_KINDS):
        chosen = balances[policy.kinds[balances] == index]
        if chosen.size == 0:
            continue
        for chance, move in points.moves(kind, policy.stakes[chosen]):
            lands = chosen + move
            inside = lands < target
            rows.append(chosen[inside])
            cols.append(lands[inside])
            chances.append(np.full(int(inside.sum()), chance))
            goal[chosen[~inside]] += chance
            net[chosen] += chance * move
    rows, cols, chances = np.concatenate(rows), np.concatenate(cols), np.concatenate(chances)
    order = np.lexsort((cols, rows))
    return _Chain(rows[order], cols[order], chances[order], target), goal, net, playing


def _settle(chain: _Chain, given: np.ndarray, values: np.ndarray, iterate: bool) -> np.ndarray:
    """The solution of values = given + matrix @ values.

    Factored directly, or with `iterate` iterated from `values`: at a table that hands back half
    of an even-money stake on zero, the third outcome of every even-money bet makes the factors
    fill in almost completely, while the iteration converges fast for the plays that the best
    play passes through (most bets end the chase with a fair chance). Every play ends, so the
    iteration converges; one that takes too long is factored after all."""
    if iterate:
        for _ in range(_MOST_SWEEPS):
            after = given + chain.step(values)
            moved = np.abs(after - values).max(initial=0.0)
            values = after
            if moved <= SETTLED * max(1.0, np.abs(values).max(initial=0.0)):
                return values
    return chain.solve(given)


def chances(points: Points, policy: Policy, values: np.ndarray | None = None) -> np.ndarray:
    """The chance of reaching the goal under `policy` from every balance (from `values` on)."""
    chain, goal, _, _ = _chain(points, policy)
    return _settle(chain, goal, goal.copy() if values is None else values, points.half_back)


def evaluate(points: Points, policy: Policy) -> _Solved:
    """Chance of the goal, expected spins, stakes and net result of `policy` from every balance."""
    chain, goal, net, playing = _chain(points, policy)
    staked = np.where(playing, policy.stakes * points.unit, 0).astype(float)
    given = np.stack((goal, playing.astype(float), staked, net * points.point), axis=1)
    return _Solved(*_settle(chain, given, given.copy(), points.half_back).T)


def _play(name: str, points: Points, policy: Policy, solved: _Solved, passes: int) -> Play:
    start = points.start
    if points.start >= points.target:
        return Play(name, points, policy, 1.0, 0.0, 0.0, 0.0, None, passes)
    kind = int(policy.kinds[start])
    first = None if kind < 0 else (BET_KINDS[kind], int(policy.stakes[start]) * points.unit)
    return Play(
        name,
        points,
        policy,
        float(min(1.0, max(0.0, solved.chance[start]))),
        float(solved.net[start]) / 100,
        float(solved.spins[start]),
        float(solved.staked[start]) / 100,
        first,
        passes,
    )


def bold_policy(points: Points, limits) -> Policy:
    """Bold play on even money: the smallest whole number of stake units whose win reaches the
    goal, or all that is left when that is less. Where the goal is not a whole number of units
    away (at a half-back table a point is half a unit), that win passes the goal by less than one
    unit: the least stake that reaches it at all."""
    x = np.arange(points.target)
    k = points.per_unit
    stakes = np.minimum(x // k, -(-(points.target - x) // k))
    if limits[0] is not None:
        stakes = np.minimum(stakes, limits[0])
    kinds = np.where(stakes > 0, 0, -1).astype(np.int8)
    return Policy(kinds, stakes)


def bold_play(
    balance, goal, max_loss, *, stake_unit, table_max=None, half_back=False, budget=None, pockets: int = POCKETS
) -> Play:
    points = Points.of(balance, goal, max_loss, stake_unit, half_back, pockets)
    if points.start >= points.target:
        return _trivial("bold play", points)
    (budget or PlayBudget()).admit(points)
    policy = bold_policy(points, stake_limits(points, table_max))
    return _play("bold play", points, policy, evaluate(points, policy), 0)


def _trivial(name: str, points: Points) -> Play:
    policy = Policy(np.zeros(0, dtype=np.int8), np.zeros(0, dtype=np.int64))
    return Play(name, points, policy, 1.0, 0.0, 0.0, 0.0, None, 0)


def best_play(
    balance,
    goal,
    max_loss,
    *,
    stake_unit,
    table_max=None,
    half_back=False,
    budget: PlayBudget | None = None,
    pockets: int = POCKETS,
) -> Play:
    """The play that reaches `goal` above `balance` most often before losing `max_loss`, betting
    whole multiples of `stake_unit` (`table_max`: the most a kind takes, by kind name) on a wheel
    of `pockets`."""
    points = Points.of(balance, goal, max_loss, stake_unit, half_back, pockets)
    if points.start >= points.target:
        return _trivial("best play", points)
    limits = stake_limits(points, table_max)
    (budget or PlayBudget()).admit(points, limits)
    # Bold play is close to the best and a good place to start from.
    policy = bold_policy(points, limits)
    passes = 0
    values = None
    while True:
        values = chances(points, policy, values)
        kinds, stakes = improving_bets(points, limits, values, IMPROVEMENT)
        passes += 1
        improves = kinds >= 0
        if not improves.any():
            return _play("best play", points, policy, evaluate(points, policy), passes)
        policy = Policy(np.where(improves, kinds, policy.kinds), np.where(improves, stakes, policy.stakes))
