"""The bet cover lookup: the nested `where_is_it` that every live run makes for itself.

The function is reachable only while a run is in progress, so a host stand-in's `max_bets`
finds it among the objects the garbage collector tracks.
"""

import copy
import inspect
import pickle
import weakref

import pytest
from recording_host import Host, lookups_alive, play

import Velmora

QUALNAME = "Velmora_Strategy.<locals>.where_is_it"


def capture_lookups(monkeypatch):
    """The lookups alive while a run (which stakes nothing) is in progress."""
    seen = []

    def max_bets(casino, table):
        seen.extend(lookups_alive(Velmora))
        return [100]

    Host(returns={"max_bets": max_bets}).install(monkeypatch, Velmora)
    play(Velmora, goal=0)
    # The stand-in stays installed; it must not keep the lookups alive.
    found, seen[:] = list(seen), []
    return found


@pytest.fixture
def where_is_it(monkeypatch):
    (lookup,) = capture_lookups(monkeypatch)
    return lookup


def row(n):
    return (n - 1) // 3 + 1


def column(n):
    return n % 3 or 3


def layout(rows, columns):
    return {3 * r - 3 + c for r in rows for c in columns}


def expected_cover(n, size):
    """What each bet size covers, read off the layout of three columns and twelve rows."""
    pair = {row(n) + 1, row(n)} if row(n) % 2 else {row(n) - 1, row(n)}
    neighbours = {1: {1, 2}, 2: {2, 3}, 3: {2, 3}}[column(n)]
    return {
        18: set(range(1, 19)) if n <= 18 else set(range(19, 37)),
        12: set(range(12 * ((n - 1) // 12) + 1, 12 * ((n - 1) // 12) + 13)),
        6: layout(pair, {1, 2, 3}),
        4: layout(pair, {1, 2} if column(n) != 3 else {2, 3}),
        3: layout({row(n)}, {1, 2, 3}),
        2: layout({row(n)}, neighbours),
    }[size]


@pytest.mark.parametrize("size", [18, 12, 6, 4, 3, 2])
def test_every_number_gets_the_bet_of_its_size_that_holds_it(where_is_it, size):
    for n in range(1, 37):
        covered = where_is_it(n, size)
        assert type(covered) is list and len(covered) == size, n
        assert n in covered and set(covered) == expected_cover(n, size), n


@pytest.mark.parametrize(
    "number, domain, expected",
    [
        (18, 18, list(range(1, 19))),
        (19, 18, list(range(19, 37))),
        (24, 12, list(range(13, 25))),
        (13, 6, [13, 14, 15, 16, 17, 18]),
        (36, 3, [34, 35, 36]),
        (1, 2, [1, 2]),
        (2, 2, [2, 3]),
        (3, 2, [2, 3]),
        (34, 2, [34, 35]),
        (35, 2, [35, 36]),
        (36, 2, [35, 36]),
        (5, 4, [1, 2, 4, 5]),
        (6, 4, [2, 3, 5, 6]),
        (12, 4, [8, 9, 11, 12]),
        (18, 4, [14, 17, 15, 18]),
        (30, 4, [26, 29, 27, 30]),
        (36, 4, [32, 35, 33, 36]),
        (35, 4, [31, 32, 34, 35]),
        # The pocket 0 follows the arithmetic, and lies in no square.
        (0, 18, list(range(-17, 1))),
        (0, 12, list(range(-11, 1))),
        (0, 6, list(range(-5, 1))),
        (0, 3, [-2, -1, 0]),
        (0, 4, None),
        (0, 2, [-1, 0]),
        (0, 1, 0),
        (37, 4, None),
        (7, 5, None),
        (7, 9, None),
        (7, 0, None),
    ],
)
def test_edge_cases(where_is_it, number, domain, expected):
    assert where_is_it(number, domain) == expected


def test_size_1_is_the_number_itself_and_lists_are_new_each_call(where_is_it):
    big = 10**20
    assert where_is_it(big, 1) is big
    first, second = where_is_it(7, 12), where_is_it(7, 12)
    assert first == second and first is not second
    first.append(99)
    assert where_is_it(7, 12) == list(range(1, 13))


def test_operand_errors_pass_out(where_is_it):
    with pytest.raises(TypeError, match="unsupported operand type"):
        where_is_it("7", 18)
    # 12.0 == 12 selects the dozen; range() then refuses the float start.
    with pytest.raises(TypeError, match="'float' object cannot be interpreted as an integer"):
        where_is_it(7, 12.0)


def test_surface_and_argument_binding(where_is_it):
    assert where_is_it.__name__ == "where_is_it"
    assert where_is_it.__qualname__ == QUALNAME
    assert where_is_it.__module__ == "Velmora"
    assert where_is_it.__doc__ is None
    assert not hasattr(Velmora, "where_is_it")
    assert where_is_it(domain=3, number=8) == [7, 8, 9]
    assert where_is_it(8, domain=3) == [7, 8, 9]
    for call, message in [
        (lambda: where_is_it(7), r"where_is_it\(\) takes exactly 2 positional arguments \(1 given\)"),
        (lambda: where_is_it(7, 18, 1), r"where_is_it\(\) takes exactly 2 positional arguments \(3 given\)"),
        (lambda: where_is_it(7, number=7), r"where_is_it\(\) takes exactly 2 positional arguments \(1 given\)"),
        (
            lambda: where_is_it(7, domain=3, number=7),
            "where_is_it\\(\\) got multiple values for keyword argument 'number'",
        ),
        (lambda: where_is_it(7, 3, size=1), "where_is_it\\(\\) got an unexpected keyword argument 'size'"),
    ]:
        with pytest.raises(TypeError, match=message):
            call()


def test_each_run_makes_its_own_lookup_and_drops_it(monkeypatch):
    (first,) = capture_lookups(monkeypatch)
    during_second = capture_lookups(monkeypatch)
    assert len(during_second) == 2 and first in during_second
    (second,) = [lookup for lookup in during_second if lookup is not first]
    del during_second, second
    assert lookups_alive(Velmora) == [first]


def test_the_lookup_is_referenced_and_copied_but_pickled_no_more_than_a_local_function(where_is_it):
    def local():
        pass

    assert weakref.ref(where_is_it)() is where_is_it
    assert copy.copy(where_is_it) is where_is_it and copy.deepcopy(where_is_it) is where_is_it
    assert list(inspect.signature(where_is_it).parameters) == ["number", "domain"]
    with pytest.raises(Exception) as refused:
        pickle.dumps(local)
    with pytest.raises(type(refused.value), match="local object"):
        pickle.dumps(where_is_it)


class NotedInt(int):
    """A lucky number whose subtractions are logged."""

    def __new__(cls, value, log):
        number = super().__new__(cls, value)
        number.log = log
        return number

    def __sub__(self, other):
        self.log.append(("sub", int(self), other))
        return int(self) - other


@pytest.mark.parametrize("number, expected", [(7, [7, 8]), (9, [8, 9])])
def test_each_item_of_a_cheval_works_out_its_own_difference(where_is_it, number, expected):
    # [number - k, number - k + 1]: the subtraction is made once for each item.
    log = []
    assert where_is_it(NotedInt(number, log), 2) == expected
    k = 1 if number % 3 == 0 else 0
    assert log == [("sub", number, k), ("sub", number, k)]
