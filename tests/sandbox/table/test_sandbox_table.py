"""The sandbox table: spots and payouts in the ledger, the betting cycle, the wheel."""

import random
from collections import Counter

import pytest
from recording_host import Host, passes, play

import Velmora
from velmora_sandbox.table import spots
from velmora_sandbox.table.host import SandboxHost
from velmora_sandbox.table.ledger import Ledger
from velmora_sandbox.table.profiles import DEFAULT_TABLE, FRENCH_GOLD, PROFILES
from velmora_sandbox.table.wheel import Wheel


@pytest.mark.parametrize(
    "spot, numbers, odds",
    [
        (spots.half(1), range(1, 19), 1),
        (spots.half(2), range(19, 37), 1),
        (spots.dozen(2), range(13, 25), 2),
        (spots.six_line(3), range(7, 13), 5),
        (spots.six_line(11), range(31, 37), 5),
        (spots.square(14), [14, 15, 17, 18], 8),
        (spots.square(32), [32, 33, 35, 36], 8),
        (spots.street(12), [34, 35, 36], 11),
        (spots.split(35, 36), [35, 36], 17),
        (spots.split(17, 20), [17, 20], 17),
        (spots.straight(0), [0], 35),
    ],
)
def test_spot_numbering_and_payout(spot, numbers, odds):
    assert spot.numbers == frozenset(numbers) and spot.odds == odds
    for pocket in range(37):
        ledger = Ledger()
        ledger.place(spot, 150)
        settled = ledger.settle(pocket)
        assert settled.returned == (150 * (odds + 1) if pocket in spot.numbers else 0)
        assert ledger.net == settled.returned - 150


@pytest.mark.parametrize(
    "make, args",
    [
        (spots.dozen, (4,)),
        (spots.six_line, (0,)),
        (spots.six_line, (12,)),
        (spots.square, (3,)),
        (spots.square, (33,)),
        (spots.street, (13,)),
        (spots.split, (3, 4)),
        (spots.split, (36, 37)),
        (spots.straight, (37,)),
        (spots.straight, (-1,)),
    ],
)
def test_spots_off_the_layout_are_refused(make, args):
    with pytest.raises(ValueError):
        make(*args)


@pytest.mark.parametrize(
    "half_back, spot, returned",
    [
        (True, spots.half(1), 50),  # half of an even-money stake comes back
        (True, spots.half(2), 50),
        (True, spots.dozen(1), 0),  # only even-money bets get it
        (True, spots.straight(0), 3600),
        (False, spots.half(1), 0),
    ],
)
def test_zero(half_back, spot, returned):
    ledger = Ledger(half_back_on_zero=half_back)
    ledger.place(spot, 100)
    assert ledger.settle(0).returned == returned


@pytest.mark.parametrize("profile", PROFILES.values(), ids=lambda profile: profile.table)
def test_zero_is_half_back_at_the_same_tables_for_the_strategy_and_the_ledger(monkeypatch, profile):
    # A zero on the half at step 0: the next bet shows whether the strategy gave half a unit back.
    host = Host(script=passes(0, 0)).install(monkeypatch, Velmora)
    play(Velmora, table=profile.table, max_loss=2)
    balances = [arguments[4] for _, arguments, _ in host.calls_to("click_at_base_unit")]
    strategy_gives_half_back = balances[:2] == [100, 99.5]
    assert strategy_gives_half_back or balances[:2] == [100, 99]

    ledger = Ledger(half_back_on_zero=profile.half_back_on_zero)
    ledger.place(spots.half(1), 100)
    assert (ledger.settle(0).returned == 50) == strategy_gives_half_back


def test_one_spin_of_the_cycle_and_late_chips_refused(echo):
    table = (DEFAULT_TABLE.casino, DEFAULT_TABLE.table)
    host = SandboxHost(DEFAULT_TABLE, bankroll=10, seed=3, echo=echo)
    start = host.clock.time()
    assert host.can_I_bet(*table)
    host.click_at_base_unit(*table, "EUR", 0.5, 10, 10, "v")
    host.click_on_number(*table, 17)
    host.click_on_number(*table, 17)
    assert host.bet_time_closed(*table)
    with pytest.raises(RuntimeError, match="bets are closed"):
        host.click_on_number(*table, 17)
    assert host.can_I_bet(*table)  # the ball lands and the next round opens
    pocket = host.result_check(*table, 1)
    assert pocket == Wheel(3).spin()
    assert host.ledger.net == (3500 if pocket == 17 else -100)
    assert host.clock.time() - start == DEFAULT_TABLE.betting_seconds + DEFAULT_TABLE.spin_seconds
    assert len(echo) == 1 and echo[0].split()[:2] == ["1", str(pocket)]


def test_table_takes_no_chip_the_bankroll_cannot_cover(echo):
    table = (DEFAULT_TABLE.casino, DEFAULT_TABLE.table)
    host = SandboxHost(DEFAULT_TABLE, bankroll=1.5, seed=3, echo=echo)
    host.can_I_bet(*table)
    host.click_at_base_unit(*table, "EUR", 1, 1.5, 1.5, "v")
    host.click_on_first_half(*table)
    with pytest.raises(RuntimeError, match="refuses a chip of 1.00 .* has 0.50 left"):
        host.click_on_second_half(*table)
    assert host.ledger.on_table == 100


@pytest.mark.parametrize(
    "call, args, error",
    [
        ("max_bets", ("Other Casino", DEFAULT_TABLE.table), ValueError),
        (
            "click_at_base_unit",
            (DEFAULT_TABLE.casino, DEFAULT_TABLE.table, "EUR", 0.3, 1, 1, "v"),
            ValueError,
        ),  # no 0.30 chip at this table
        ("click_on_twelve", (DEFAULT_TABLE.casino, DEFAULT_TABLE.table, 1), RuntimeError),  # no chip yet
        ("result_check", (DEFAULT_TABLE.casino, DEFAULT_TABLE.table, 2), ValueError),
    ],
)
def test_host_refuses(call, args, error):
    with pytest.raises(error):
        getattr(SandboxHost(DEFAULT_TABLE), call)(*args)


def test_light_wait_is_configurable_and_says_what_it_does(echo):
    table = (FRENCH_GOLD.casino, FRENCH_GOLD.table)
    host = SandboxHost(FRENCH_GOLD, light_checks=2, message="Hold on.", echo=echo)
    assert [host.is_light(*table) for _ in range(3)] == [True, True, False]
    host.mute(*table)
    host.speak_message()
    assert echo[-2:] == ["host: table sound muted", "host says: Hold on."]


def test_wheel_is_fair_seeded_and_keeps_to_its_own_generator():
    state = random.getstate()
    wheel = Wheel(11)
    counts = Counter(wheel.spin() for _ in range(37 * 2000))
    assert random.getstate() == state
    assert set(counts) == set(range(37))
    chi_square = sum((n - 2000) ** 2 / 2000 for n in counts.values())
    assert chi_square < 80  # 36 degrees of freedom: a fair wheel exceeds 80 about once in 40000
    replay = Wheel(11)
    assert Counter(replay.spin() for _ in range(37 * 2000)) == counts
