"""The compiled solver's entry against hostile callers: each way a direct call once crashed it, read
past its arrays or hung, and a seeded random mutation of real calls. The sandbox passes only sane
tuples, but the module is importable by anyone; every call must end in a result, a ValueError or a
TypeError. `make test-asan` runs these under AddressSanitizer and UndefinedBehaviorSanitizer."""

import math
import random

import pytest
from cent_balances_calls import changed, solve_arguments

from velmora_sandbox.exact._cent_balances import solve as solve_in_cents

# Real calls, each solved in about a millisecond at most: a unit finer than a cent over a few
# dozen balances, over a few dozen whose stakes take a cent or nothing, and over a few thousand
# whose cycles are kept and shifted; two half-back tables, one on a lattice of 50 cents.
REAL_CALLS = {
    "plain": ((0.125, 1.07, 0.2, 5), False),
    "dense": ((0.005, 2, 0.2, 1), False),
    "kept": ((1.005, 50, 20, 30), False),
    "half_back": ((0.3, 10.1, 2.2, 3.3), True),
    "half_back_in_units": ((1, 100, 10, 50), True),
}
LATTICE, AMOUNTS, HALF_BACK, LADDER, FIXED_MOVES = range(5)
CREDITS, SLOTS, WIN_AT, REACH, SPINS_WITHIN = range(5)


@pytest.fixture(scope="module")
def calls():
    return {name: solve_arguments(args, half=half) for name, (args, half) in REAL_CALLS.items()}


@pytest.fixture
def plain(calls):
    return calls["plain"]


def in_ladder(arguments, part, value):
    return changed(arguments, LADDER, part, value)


def in_ladder_list(arguments, part, at, value):
    items = list(arguments[LADDER][part])
    items[at] = value
    return in_ladder(arguments, part, items)


class Emptying:
    """A number whose conversion empties, or cuts short, the list it is read from (or another)."""

    def __init__(self, value, victim: list, keep: int = 0):
        self.value, self.victim, self.keep = value, victim, keep

    def _cut(self):
        del self.victim[self.keep :]
        return self.value

    def __index__(self):
        return self._cut()

    def __float__(self):
        return float(self._cut())


def with_emptying_lattice(arguments):
    lattice = list(arguments[LATTICE])
    lattice[0] = Emptying(lattice[0], lattice)
    return changed(arguments, LATTICE, None, lattice)


def with_shrinking_win_at(arguments):
    win_at = list(arguments[LADDER][WIN_AT])
    win_at[3] = Emptying(win_at[3], win_at, keep=4)
    return in_ladder(arguments, WIN_AT, win_at)


def with_amount_emptying_the_ladder(arguments):
    ladder = [list(part) for part in arguments[LADDER]]
    amounts = list(arguments[AMOUNTS])
    amounts[0] = Emptying(amounts[0], ladder[SLOTS])
    return changed(changed(arguments, LADDER, None, ladder), AMOUNTS, None, amounts)


# Calls that change the caller's lists while they are read: the solver reads its own copies, so
# each gives the very result of the untouched call.
@pytest.mark.parametrize("hostile", [with_emptying_lattice, with_shrinking_win_at, with_amount_emptying_the_ladder])
def test_lists_changed_while_they_are_read_change_nothing_read(plain, hostile):
    assert solve_in_cents(*hostile(plain)) == solve_in_cents(*plain)


MOST_INT64 = 2**63 - 1

# (which real call, the change, the error): each of what the solver cannot solve.
HOSTILE = {
    # A half-back amount whose cents overflow an int64, or that is no amount at all.
    "half-back of inf": ("half_back", lambda a: changed(a, HALF_BACK, 0, math.inf), ValueError),
    "half-back of 1e300": ("half_back", lambda a: changed(a, HALF_BACK, 0, 1e300), ValueError),
    "half-back of nan": ("half_back", lambda a: changed(a, HALF_BACK, 0, math.nan), ValueError),
    "half-back that takes away": ("half_back", lambda a: changed(a, HALF_BACK, 0, -0.15), ValueError),
    "zero share above 1": ("half_back", lambda a: changed(a, HALF_BACK, 1, 1.5), ValueError),
    # Lattices whose cents or indices overflow.
    "low at the int64 edge": ("plain", lambda a: changed(a, LATTICE, 0, MOST_INT64 - 10), ValueError),
    "low below the int64 edge": ("plain", lambda a: changed(a, LATTICE, 0, -(2**63)), ValueError),
    "low past int64": ("plain", lambda a: changed(a, LATTICE, 0, 2**64), ValueError),
    "stride near the int64 edge": ("plain", lambda a: changed(a, LATTICE, 1, 2**62), ValueError),
    "stride times size past int64": ("plain", lambda a: changed(a, LATTICE, 1, 2**53), ValueError),
    "size past 31 bits": ("plain", lambda a: changed(a, LATTICE, 2, 2**31), ValueError),
    "size past what indices can move in": ("plain", lambda a: changed(a, LATTICE, 2, 2**30 + 1), ValueError),
    # Moves in the wrong direction: a stake that raises the balance, a win that lowers it.
    "fixed stake upwards": ("plain", lambda a: changed(a, FIXED_MOVES, 0, 3), ValueError),
    "fixed stake upwards, cycles kept": ("kept", lambda a: changed(a, FIXED_MOVES, 0, 1), ValueError),
    "negative base unit": ("plain", lambda a: changed(a, AMOUNTS, 0, -0.125), ValueError),
    "negative base unit, cycles kept": ("kept", lambda a: changed(a, AMOUNTS, 0, -1.005), ValueError),
    "zero base unit": ("plain", lambda a: changed(a, AMOUNTS, 0, 0.0), ValueError),
    "fixed win downwards": ("plain", lambda a: changed(a, FIXED_MOVES, 1, -25), ValueError),
    "credit of nothing": ("plain", lambda a: in_ladder_list(a, CREDITS, 0, 0), ValueError),
    "negative credit": ("plain", lambda a: in_ladder_list(a, CREDITS, 2, -6), ValueError),
    # Amounts out of range.
    "base unit of inf": ("plain", lambda a: changed(a, AMOUNTS, 0, math.inf), ValueError),
    "base unit of 1e300": ("plain", lambda a: changed(a, AMOUNTS, 0, 1e300), ValueError),
    "target of nan": ("plain", lambda a: changed(a, AMOUNTS, 3, math.nan), ValueError),
    "floor of -inf": ("plain", lambda a: changed(a, AMOUNTS, 2, -math.inf), ValueError),
    "an amount past any float": ("plain", lambda a: changed(a, AMOUNTS, 1, 10**400), ValueError),
    "credit past int64": ("plain", lambda a: in_ladder_list(a, CREDITS, 6, 10**30), ValueError),
    "credit past the lattice": ("plain", lambda a: in_ladder_list(a, CREDITS, 6, 10**6), ValueError),
    # Chances that are none, or that add up to more than 1 (the sweeps would never end).
    "win_at of -inf": ("plain", lambda a: in_ladder_list(a, WIN_AT, 5, -math.inf), ValueError),
    "win_at of nan": ("plain", lambda a: in_ladder_list(a, WIN_AT, 0, math.nan), ValueError),
    "win_at above 1": ("plain", lambda a: in_ladder_list(a, WIN_AT, 0, 1.5), ValueError),
    "win_at adding up past 1": ("plain", lambda a: in_ladder(a, WIN_AT, (0.05,) * 36), ValueError),
    "reach below 0": ("plain", lambda a: in_ladder_list(a, REACH, 36, -0.01), ValueError),
    "spins_within of inf": ("plain", lambda a: in_ladder_list(a, SPINS_WITHIN, 9, math.inf), ValueError),
    # Sizes that do not match.
    "a step short of slots": ("plain", lambda a: in_ladder(a, SLOTS, a[LADDER][SLOTS][:-1]), ValueError),
    "reach a step short": ("plain", lambda a: in_ladder(a, REACH, a[LADDER][REACH][:-1]), ValueError),
    "no credits": ("plain", lambda a: in_ladder(a, CREDITS, ()), ValueError),
    "more credits than rungs": ("plain", lambda a: in_ladder(a, CREDITS, tuple(range(1, 9))), ValueError),
    "a fixed move short": ("plain", lambda a: changed(a, FIXED_MOVES, None, a[FIXED_MOVES][:-1]), ValueError),
    "a ladder part short": ("plain", lambda a: changed(a, LADDER, None, a[LADDER][:4]), ValueError),
    # What is not a sequence or not a number.
    "lattice as a dict": ("plain", lambda a: changed(a, LATTICE, None, dict.fromkeys(range(6), 1)), TypeError),
    "win_at as a string": ("plain", lambda a: in_ladder(a, WIN_AT, "0" * 36), TypeError),
    "an index as a float": ("plain", lambda a: changed(a, LATTICE, 5, 537.0), TypeError),
    "an amount as a string": ("plain", lambda a: changed(a, AMOUNTS, 1, "0.12"), TypeError),
    "a fixed move as a float": ("plain", lambda a: changed(a, FIXED_MOVES, 1, 25.0), TypeError),
    "a checkpoint that is no function": ("plain", lambda a: changed(a, 6, None, 0), TypeError),
}


@pytest.mark.parametrize("name", HOSTILE)
def test_what_the_solver_cannot_solve_is_refused(calls, name):
    which, change, error = HOSTILE[name]
    arguments = change(calls[which])
    with pytest.raises(error):
        solve_in_cents(*arguments)


class GaveUp(Exception):
    """A checkpoint's own way out of a solve that takes too long."""


def patient(calls: int):
    """A checkpoint that gives up after `calls` calls, as the sandbox's budget does after its time."""
    left = [calls]

    def checkpoint(done, total):
        left[0] -= 1
        if left[0] < 0:
            raise GaveUp

    return checkpoint


EXTREME_INTS = [0, 1, -1, 2**31, 2**63, -(2**63) - 1, 10**30]
EXTREME_FLOATS = [0.5, -0.0, 1e-300, 1e300, math.inf, -math.inf, math.nan]


def mutated_number(value, rng: random.Random):
    """Another number, or no number, in place of `value`."""
    if value is None:
        return rng.choice([0, 25, -1, 1.5, (0.05, 0.05)])
    kind = rng.randrange(6)
    if kind == 0:
        return rng.choice(EXTREME_INTS + EXTREME_FLOATS)
    if kind == 1:
        return -value
    if kind == 2:
        return value * rng.choice([2, 10, 1000, 0.5, 1e-3])
    if kind == 3:
        return value + rng.choice([-2, -1, 1, 2]) if isinstance(value, int) else value + rng.uniform(-1, 1)
    if kind == 4:
        return float(value) if isinstance(value, int) else int(value) if math.isfinite(value) else value
    return rng.choice(["1", None, (value,), b"\x00"])


def mutated_sequence(items: tuple, rng: random.Random):
    """The sequence cut short (down to nothing), made longer, turned round, turned into a list, or no
    sequence at all."""
    kind = rng.randrange(5)
    if not items:
        return (0,)
    if kind == 0:
        return items[: rng.randrange(len(items))]
    if kind == 1:
        return items + items[-1:]
    if kind == 2:
        return list(items)
    if kind == 3:
        return items[::-1]
    return rng.choice([None, 7, "abc"])


def mutate(arguments: list, rng: random.Random) -> list:
    """`arguments` with one of the numbers or sequences inside them changed."""
    paths = []  # every place of a number or a sequence, as indices from the top

    def collect(value, path):
        if isinstance(value, tuple):
            paths.append(path)
            for at, item in enumerate(value):
                collect(item, (*path, at))
        elif isinstance(value, int | float) or value is None:
            paths.append(path)

    for at, argument in enumerate(arguments[:5]):
        collect(argument, (at,))
    path = rng.choice(paths)

    def replaced(value, rest):
        if not rest:
            return mutated_sequence(value, rng) if isinstance(value, tuple) else mutated_number(value, rng)
        return (*value[: rest[0]], replaced(value[rest[0]], rest[1:]), *value[rest[0] + 1 :])

    arguments = list(arguments)
    arguments[path[0]] = replaced(arguments[path[0]], path[1:])
    return arguments


def test_mutated_real_calls_end_in_a_result_or_a_clear_error(calls):
    """Seeded: a few numbers or sequences of real calls changed, each call solved or refused."""
    rng = random.Random(20_590)
    real = list(calls.values())
    outcomes = {"solved": 0, ValueError: 0, TypeError: 0, GaveUp: 0}
    for _ in range(3000):
        arguments = rng.choice(real)
        for _ in range(rng.choice([1, 1, 1, 2, 3])):
            arguments = mutate(arguments, rng)
        arguments[5:] = [patient(40), patient(40)]
        try:
            goal, loss_limit, misses, spins, cycles, reached, together, cents, chances = solve_in_cents(*arguments)
        except (ValueError, TypeError, GaveUp) as error:
            outcomes[type(error)] += 1
            continue
        outcomes["solved"] += 1
        assert len(cents) == len(chances) and len(cents) % 8 == 0
        assert 1 <= together <= reached
    # The mutations reach past the refusals into the solve, and the refusals past the reading.
    assert outcomes["solved"] > 300 and outcomes[ValueError] > 300 and outcomes[TypeError] > 300, outcomes
