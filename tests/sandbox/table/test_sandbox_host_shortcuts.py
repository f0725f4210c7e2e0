"""The shortcuts that keep the table's calls lean give what the long way gives: the wheel's pockets
are randrange's, a kept conversion or spot is the one made afresh, and whatever the long way
refuses is still refused, after the same call has been kept for a good argument."""

import random

import pytest

from velmora_sandbox import money
from velmora_sandbox.rules import POCKETS
from velmora_sandbox.table import spots
from velmora_sandbox.table.chips import compose
from velmora_sandbox.table.host import SandboxHost
from velmora_sandbox.table.profiles import DEFAULT_TABLE
from velmora_sandbox.table.wheel import Wheel


@pytest.mark.parametrize("seed", [0, 7, 2**32 - 1, None])
def test_the_wheel_draws_what_randrange_draws(seed):
    if seed is None:
        random.seed(5)
        seed = random.getrandbits(64)
    wheel, plain = Wheel(seed), random.Random(seed)
    assert [wheel.spin() for _ in range(5000)] == [plain.randrange(POCKETS) for _ in range(5000)]


@pytest.mark.parametrize(
    "value, cents",
    [(1, 100), (1.0, 100), (0.1, 10), (2.67, 267), (0.29, 29), (-0.0, 0), (10**13, 10**15), ("0.5", 50)],
)
def test_cents_kept_for_plain_numbers_are_the_decimal_ones(value, cents):
    for _ in range(2):  # the second time from what was kept
        assert money.to_cents(value) == money._cents(value) == cents


@pytest.mark.parametrize("value, error", [(True, TypeError), (0.125, ValueError), (float("nan"), ValueError)])
def test_cents_refused_the_long_way_are_refused_again(value, error):
    for _ in range(2):
        with pytest.raises(error):
            money.to_cents(value)


def test_a_kept_spot_is_the_one_made_afresh_and_bad_numbers_are_still_refused():
    for make, args in [(spots.straight, (17,)), (spots.split, (1, 2)), (spots.dozen, (3,)), (spots.half, (2,))]:
        assert make(*args) is make(*args)
        assert make(*args) == make.__wrapped__(*args)
    assert spots.straight(True) == spots.straight(1)  # an int-like number is checked as given
    for bad in [(1.0,), ("17",)]:
        with pytest.raises(TypeError, match="a number must be an int"):
            spots.straight(*bad)
    with pytest.raises(TypeError, match="a split number must be an int"):
        spots.split(1, 2.0)
    with pytest.raises(ValueError):
        spots.straight(37)


def test_a_kept_composition_is_handed_out_as_a_dict_of_its_own():
    first = compose(60, DEFAULT_TABLE.chip_cents)
    first[10] = 99
    assert compose(60, DEFAULT_TABLE.chip_cents) == {50: 1, 10: 1}
    with pytest.raises(TypeError):
        compose(60.0, DEFAULT_TABLE.chip_cents)  # as the long way refuses a float of cents


@pytest.mark.parametrize("seat", [("Other Casino", DEFAULT_TABLE.table), (DEFAULT_TABLE.casino, "Other table")])
@pytest.mark.parametrize(
    "call, args",
    [
        ("can_I_bet", ()),
        ("bet_time_closed", ()),
        ("result_check", (1,)),
        ("click_at_base_unit", ("EUR", 1, 100, 100, "v")),
        ("click_on_number", (17,)),
    ],
)
def test_every_call_of_a_spin_refuses_another_seat(seat, call, args):
    with pytest.raises(ValueError, match="seats the player at"):
        getattr(SandboxHost(DEFAULT_TABLE), call)(*seat, *args)
