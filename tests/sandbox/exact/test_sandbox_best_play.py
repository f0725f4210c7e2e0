"""The best play against closed forms, bold play's own recursion, every play of a tiny table, the
optional-stopping ceiling and the plays it must never fall below."""

import itertools
from fractions import Fraction

import numpy as np
import pytest

from velmora_sandbox.exact import ExactSkipped, forecast
from velmora_sandbox.exact.best_play import (
    BET_KINDS,
    PlayBudget,
    Points,
    Policy,
    _stakes,
    best_play,
    bold_play,
    count_bets,
    evaluate,
    stake_limits,
)
from velmora_sandbox.table.spots import dozen, half, six_line, split, square, straight, street

P, Q = Fraction(18, 37), Fraction(19, 37)


def test_the_bet_kinds_pay_as_the_table_does():
    spots = (half(1), dozen(1), six_line(1), square(1), street(1), split(1, 2), straight(1))
    assert [(kind.covered, kind.odds) for kind in BET_KINDS] == [(len(s.numbers), s.odds) for s in spots]


def test_one_spin_left_to_double_is_an_even_money_bet():
    # One unit to lose and one to win: one stake of one unit, and whatever it is, the chase is over.
    play = best_play(1, 1, 1, stake_unit=1)
    assert play.probability == pytest.approx(18 / 37, abs=1e-15)
    assert play.first_bet == (BET_KINDS[0], 100) and play.expected_spins == pytest.approx(1.0)


@pytest.mark.parametrize("start, target", [(1, 2), (3, 5), (5, 10), (17, 20)])
def test_timid_play_is_the_gamblers_ruin(start, target):
    """One unit on even money every spin: the classic ruin chance and expected duration."""
    points = Points.of(start, target - start, start, stake_unit=1)
    x = np.arange(target)
    flat = Policy(np.where(x >= 1, 0, -1).astype(np.int8), np.where(x >= 1, 1, 0))
    solved = evaluate(points, flat)
    r = Q / P
    chance = (1 - r**start) / (1 - r**target)
    duration = start / (Q - P) - target / (Q - P) * (1 - r**start) / (1 - r**target)
    assert solved.chance[start] == pytest.approx(float(chance), rel=1e-12)
    assert solved.spins[start] == pytest.approx(float(duration), rel=1e-12)
    assert solved.net[start] == pytest.approx(-solved.staked[start] / 37, rel=1e-12)  # cents


def bold_recursion(t: Fraction) -> Fraction:
    """Bold play's chance from the share t of the way from the loss limit to the goal."""
    if t <= 0:
        return Fraction(0)
    if t >= 1:
        return Fraction(1)
    return P * bold_recursion(2 * t) if t <= Fraction(1, 2) else P + Q * bold_recursion(2 * t - 1)


@pytest.mark.parametrize("start", range(1, 16))
def test_bold_play_follows_its_recursion(start):
    play = bold_play(start, 16 - start, start, stake_unit=1)
    assert play.probability == pytest.approx(float(bold_recursion(Fraction(start, 16))), abs=1e-14)


def every_play(points: Points, straight_up_most=None):
    """The chance from the start of every deterministic play of a tiny points, each stake of each
    kind that the balance covers (overshooting ones included), solved as its own linear system."""
    k, target = points.per_unit, points.target
    states = list(range(k, target))
    options = []
    for x in states:
        here = []
        for index, kind in enumerate(BET_KINDS):
            for stake in range(1, x // k + 1):
                if kind is BET_KINDS[-1] and straight_up_most is not None and stake > straight_up_most:
                    continue
                moves = [(kind.covered / 37, stake * kind.odds * k)]
                if points.half_back and index == 0:
                    moves += [(1 / 37, -stake * k // 2), (18 / 37, -stake * k)]
                else:
                    moves += [(1 - kind.covered / 37, -stake * k)]
                here.append(moves)
        options.append(here)
    chances = []
    for choice in itertools.product(*options):
        matrix = np.eye(len(states))
        reach = np.zeros(len(states))
        for row, moves in enumerate(choice):
            for chance, move in moves:
                lands = states[row] + move
                if lands >= target:
                    reach[row] += chance
                elif lands >= k:
                    matrix[row, lands - k] -= chance
        chances.append(np.linalg.solve(matrix, reach)[points.start - k])
    return max(chances), len(chances)


@pytest.mark.parametrize(
    "balance, goal, max_loss, unit, half_back, straight_up_max",
    [
        (2, 2, 2, 1, False, None),  # 3 balances that play: 7 x 14 x 21 plays
        (3, 1, 3, 1, False, 1),  # the table takes one unit straight up at most
        (4, 2, 4, 2, True, None),  # half an even-money stake back on zero: half-unit balances
    ],
)
def test_the_best_play_is_the_best_of_every_play(balance, goal, max_loss, unit, half_back, straight_up_max):
    points = Points.of(balance, goal, max_loss, unit, half_back)
    most = None if straight_up_max is None else straight_up_max // unit
    best, plays = every_play(points, most)
    table_max = None if straight_up_max is None else {"straight up": straight_up_max}
    play = best_play(balance, goal, max_loss, stake_unit=unit, half_back=half_back, table_max=table_max)
    assert plays > 1000
    assert play.probability == pytest.approx(best, abs=1e-12)


CASES = [
    # balance, goal, max loss, stake unit, half back, Velmora base units that are multiples of it
    (100, 10, 50, 0.1, False, (0.1, 0.5, 1, 2, 5)),
    (20, 5, 20, 0.5, False, (0.5, 1, 2, 5)),
    (50, 30, 25, 1, False, (1, 2, 5)),
    (100, 10, 50, 0.2, True, (0.2, 1, 2, 5)),
]


@pytest.mark.parametrize("balance, goal, max_loss, unit, half_back, base_units", CASES)
def test_the_best_play_beats_bold_play_and_the_chase_and_stays_under_its_ceiling(
    balance, goal, max_loss, unit, half_back, base_units
):
    best = best_play(balance, goal, max_loss, stake_unit=unit, half_back=half_back)
    bold = bold_play(balance, goal, max_loss, stake_unit=unit, half_back=half_back)
    chase = max(forecast(b, balance, goal, max_loss).probability for b in base_units)
    assert best.probability >= bold.probability - 1e-12
    assert best.probability >= chase
    for play in (best, bold):
        assert play.probability <= play.ceiling + 1e-12
        if not half_back:
            assert play.expected_net == pytest.approx(-play.expected_staked / 37, rel=1e-9)
    stakes = best.policy.stakes * best.points.per_unit
    assert np.all(stakes <= np.arange(best.points.target))  # never more than is left to lose


def test_the_chase_stays_under_its_own_ceiling():
    for base_unit in (0.1, 1, 5):
        exact = forecast(base_unit, 100, 10, 50)
        assert exact.probability <= (50 + exact.expected_net) / (10 + 50) + 1e-12


def test_the_table_limit_caps_straight_up_stakes():
    play = best_play(100, 200, 50, stake_unit=1, table_max={"straight up": 2})
    straight_up = play.policy.kinds == len(BET_KINDS) - 1
    assert straight_up.any() and play.policy.stakes[straight_up].max() <= 2


@pytest.mark.parametrize(
    ("amounts", "half_back", "straight_up_max"),
    [
        ((100, 10, 50, 0.1), False, None),
        ((100, 10, 50, 0.2), True, 1.0),
        ((7, 3, 7, 1), False, 2),
        ((1, 1, 1, 1), False, None),
    ],
)
def test_the_bets_a_pass_tries_are_counted_as_the_pass_walks_them(amounts, half_back, straight_up_max):
    points = Points.of(*amounts, half_back)
    limits = stake_limits(points, None if straight_up_max is None else {"straight up": straight_up_max})
    walked = sum(hi - lo + 1 for kind, limit in zip(BET_KINDS, limits) for _, lo, hi in _stakes(points, kind, limit))
    assert count_bets(points, limits) == walked > 0


def test_a_solve_past_the_budget_says_so():
    with pytest.raises(
        ExactSkipped, match="try [0-9,]+ bets over 600 balances at each pass, more than its limit of 1,000"
    ):
        best_play(100, 10, 50, stake_unit=0.1, budget=PlayBudget(bets=1000))


@pytest.mark.parametrize(
    "balance, goal, max_loss, chance", [(100, 0, 50, 1.0), (100, 10, 0, 0.0), (100, 10, 0.5, 0.0), (100, 0.01, 0, 0.0)]
)
def test_a_chase_over_before_it_starts(balance, goal, max_loss, chance):
    play = best_play(balance, goal, max_loss, stake_unit=1)
    assert play.probability == chance and play.expected_spins == 0


@pytest.mark.parametrize("half_back", [False, True])
def test_a_play_is_stepped_and_factored_as_scipy_sparse_does_to_the_bit(half_back):
    from scipy.sparse import csr_matrix, identity
    from scipy.sparse.linalg import splu

    from velmora_sandbox.exact.best_play import _chain
    from velmora_sandbox.exact.sparse_factor import _superlu

    assert _superlu() is not None  # the core alone, not the fallback
    points = Points.of(100, 20, 50, 0.2, half_back)
    rng = np.random.default_rng(5)
    # Any bet of any kind at every balance: rows of two and of three outcomes, landings far apart.
    balances = np.arange(points.target)
    kinds = np.where(balances >= points.per_unit, rng.integers(0, len(BET_KINDS), points.target), -1).astype(np.int8)
    stakes = np.where(kinds >= 0, 1 + (rng.random(points.target) * (balances // points.per_unit)).astype(np.int64), 0)
    chain, goal, net, _ = _chain(points, Policy(kinds, stakes))
    # The matrix as scipy.sparse keeps it, built from the entries in another order.
    shuffled = rng.permutation(chain.rows.size)
    size = points.target
    matrix = csr_matrix((chain.chances[shuffled], (chain.rows[shuffled], chain.cols[shuffled])), shape=(size, size))
    given = np.stack((goal, net), axis=1)
    factored = splu((identity(size, format="csc") - matrix).tocsc()).solve(given)
    assert chain.solve(given).tobytes() == factored.tobytes()
    values = rng.random((size, 2))
    assert chain.step(values).tobytes() == (matrix @ values).tobytes()
    assert chain.step(values[:, 0]).tobytes() == (matrix @ values[:, 0]).tobytes()
