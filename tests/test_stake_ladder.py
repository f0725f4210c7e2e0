"""The stake ladder, seen through a live run: which spot each rung clicks, how the chip plan
is clicked onto it, and what one stake costs."""

import math

import pytest
from recording_host import (
    SPOT_CLICKS,
    STRATEGY_ARGUMENTS,
    Host,
    ScriptExhausted,
    lookups_alive,
    numbers_of_spot,
    passes,
    play,
)

import Velmora

CASINO, TABLE, CURRENCY, VERSION = (STRATEGY_ARGUMENTS[k] for k in ("casino", "table", "currency", "version"))
BET_SIZE_OF_STEP = [18, 12] + [6] * 3 + [4] * 3 + [3] * 3 + [2] * 6 + [1] * 19


@pytest.mark.parametrize("number", range(1, 37))
def test_every_rung_clicks_the_spot_whose_numbers_the_lookup_gives(monkeypatch, number):
    lookup = []

    def max_bets(casino, table):
        lookup.extend(lookups_alive(Velmora))
        return [100]

    # Thirty-six zeros on an ordinary table: a miss on every rung, steps 0 to 35.
    host = Host(script=passes(*[0] * 36), returns={"max_bets": max_bets}).install(monkeypatch, Velmora)
    play(Velmora, number=number)
    (where_is_it,) = lookup

    clicks = host.calls_to(*SPOT_CLICKS)
    assert len(clicks) == 36
    for step, ((name, arguments, _), size) in enumerate(zip(clicks, BET_SIZE_OF_STEP)):
        covered = {number} if size == 1 else set(where_is_it(number, size))
        assert numbers_of_spot(name, arguments) == covered, (step, name, arguments)
        assert number in covered


def one_bet(monkeypatch, plan, **changes):
    """A run that can afford exactly one stake (the loss limit is one bet) and misses it."""
    arguments = {"initial_balance": 100.004, "max_loss": 1, **changes}
    host = Host(script=passes(0), returns={"find_best_combination": plan}).install(monkeypatch, Velmora)
    play(Velmora, **arguments)
    names = host.names()
    bet = host.calls[names.index("can_I_bet") + 1 : names.index("bet_time_closed")]
    return host, bet


def chip(value):
    return ("click_at_base_unit", (CASINO, TABLE, CURRENCY, value, 100.0, 100.0, VERSION), {})


SPOT = ("click_on_first_half", (CASINO, TABLE), {})
PAUSE = ("time.sleep", (0.01,), {})


@pytest.mark.parametrize(
    "plan, expected",
    [
        ({5: 2, 1: 1}, [chip(5), SPOT, PAUSE, SPOT, PAUSE, chip(1), SPOT, PAUSE]),
        ({1: 1, 5: 2}, [chip(1), SPOT, PAUSE, chip(5), SPOT, PAUSE, SPOT, PAUSE]),
        ({5: 0, 1: 1}, [chip(5), chip(1), SPOT, PAUSE]),
        ({2.5: -1}, [chip(2.5)]),
        ({}, []),
    ],
    ids=["dict order", "other order", "count 0", "negative count", "empty plan"],
)
def test_the_chip_plan_is_clicked_in_its_order_and_one_base_unit_charged(monkeypatch, plan, expected):
    host, bet = one_bet(monkeypatch, plan)
    assert bet == expected
    assert host.only("save_data")[0][6] == 99.0


@pytest.mark.parametrize(
    "plan, error, message, clicked",
    [
        (None, AttributeError, "'NoneType' object has no attribute 'items'", []),
        ({5: 1.5}, TypeError, "'float' object cannot be interpreted as an integer", [chip(5)]),
        (
            {5: 1, 1: "2"},
            TypeError,
            "'str' object cannot be interpreted as an integer",
            [chip(5), SPOT, PAUSE, chip(1)],
        ),
    ],
)
def test_a_bad_chip_plan_fails_where_python_would(monkeypatch, plan, error, message, clicked):
    host = Host(script=passes(0), returns={"find_best_combination": plan}).install(monkeypatch, Velmora)
    with pytest.raises(error) as failure:
        play(Velmora, initial_balance=100.0)
    assert str(failure.value) == message
    names = host.names()
    assert host.calls[names.index("can_I_bet") + 1 :] == clicked
    assert "save_data" not in names


@pytest.mark.parametrize(
    "initial_balance, base_unit, charged",
    [
        (10.0, 0.005, 9.99),  # 9.995 is a hair below the tie
        (100, 1, 99),  # ints stay ints
        (100.02, 0.125, 99.89),  # the stake as passed; 0.12 would leave 99.9
    ],
)
def test_the_charge_is_the_unrounded_base_unit_then_rounded(monkeypatch, initial_balance, base_unit, charged):
    host, _ = one_bet(
        monkeypatch, {1: 1}, initial_balance=initial_balance, base_unit=base_unit, max_loss=round(base_unit, 2)
    )
    balance = host.only("save_data")[0][6]
    assert balance == charged and type(balance) is type(charged)
    assert host.only("find_best_combination")[3] == round(base_unit, 2)


def test_the_six_line_fetches_math_ceil_before_it_divides(monkeypatch):
    # math.ceil(number / 6): `math.ceil` is looked up before the division runs.
    log = []

    class NotedNumber(int):
        def __truediv__(self, other):
            log.append(("truediv", int(self), other))
            return int(self) / other

    class NotedMath:
        def __getattr__(self, name):
            log.append(("lookup", name))
            return getattr(math, name)

    monkeypatch.setattr(Velmora, "math", NotedMath())
    Host(script=passes(0, 0, 0)).install(monkeypatch, Velmora)
    with pytest.raises(ScriptExhausted):
        play(Velmora, number=NotedNumber(7))  # steps 0, 1, then the six-line at step 2
    assert log == [("lookup", "ceil"), ("truediv", 7, 6)]
