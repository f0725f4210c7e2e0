"""The live run: whole call sequences against a recording host, the stop conditions and
verdicts, the settlement, the report, and the check of the lucky number."""

import os
import signal
import subprocess
import sys
import textwrap
import time

import pytest
from child_process import started
from leak_check import assert_no_leak
from recording_host import MAILBOX, SPOT_CLICKS, STRATEGY_ARGUMENTS, FixedDatetime, Host, Pass, passes, play

import Velmora

CASINO, TABLE, CURRENCY, TO, VERSION = (
    STRATEGY_ARGUMENTS[k] for k in ("casino", "table", "currency", "to_addr", "version")
)
CT = (CASINO, TABLE)


@pytest.fixture
def host(monkeypatch):
    monkeypatch.setattr(Velmora, "datetime", FixedDatetime)

    def make(script=None, **kwargs):
        return Host(script=script, **kwargs).install(monkeypatch, Velmora)

    return make


def call(name, *args, **kwargs):
    return (name, args, kwargs)


def record(h):
    (row,) = h.only("save_data")
    return row


def history(h):
    spins, balances = (c[1][0] for c in h.calls_to("save_balance"))
    return spins, balances


@pytest.mark.parametrize("live_stats, light", [(True, [True, True, True, False]), (False, [False])])
def test_a_win_at_step_0_makes_every_call_in_order(host, live_stats, light):
    h = host({**passes(3), "is_light": light}, times=(1000.0, 1061.9))
    assert play(Velmora, goal=1, liveStats=live_stats) is None

    spins, balances = history(h)
    assert (spins, balances) == ([0, 1], [100, 101])
    light_wait = [
        call("is_light", *CT),
        call("mute", *CT),
        call("speak_message"),
        call("time.sleep", 7),
        call("speak_message"),
        call("is_light", *CT),
        call("is_light", *CT),
        call("is_light", *CT),
    ]

    def graph(*calls):
        return list(calls) if live_stats else []

    expected = [
        call("time.time"),
        call("max_bets", *CT),
        call("find_best_combination", *CT, CURRENCY, 1, VERSION),
        *(light_wait if light[0] else [call("is_light", *CT)]),
        *graph(
            call("LiveGraph", "Live Stats", "Velmora", "assets/Kestrine_logo.ico", 100),
            call("LiveGraph.update_graph", "Velmora", [0], [100], 0),
            call("LiveGraph.keep_alive"),
        ),
        call("can_I_bet", *CT),
        *graph(call("LiveGraph.update_graph", "Velmora", spins, balances, 1), call("LiveGraph.keep_alive")),
        call("click_at_base_unit", *CT, CURRENCY, 1, 100, 100, VERSION),
        call("click_on_first_half", *CT),
        call("time.sleep", 0.01),
        call("bet_time_closed", *CT),
        call("can_I_bet", *CT),
        call("result_check", *CT, 1),
        *graph(call("LiveGraph.update_graph", "Velmora", spins, balances, 0), call("LiveGraph.keep_alive")),
        call("time.time"),
        call("format_time", 61),
        call("save_balance", spins),
        call("save_balance", balances),
        call("save_data", ["05/03/2024", CASINO, "Velmora", 1, 100, 1, 101, "Won", "61 s"]),
        call("send_email", *CT, TO, "Won", CURRENCY, 1, 100, 101, 1, "61 s", "Velmora", from_addr=MAILBOX),
        *graph(call("LiveGraph.run")),
    ]
    assert h.calls == expected
    assert type(h.only("result_check")[2]) is int and type(h.only("format_time")[0]) is int
    if live_stats:
        # After set-up the graph gets the run's own two lists, the very ones stored at the end.
        updates = h.calls_to("LiveGraph.update_graph")
        assert all(u[1][1] is spins and u[1][2] is balances for u in updates[1:])
        assert updates[0][1][1] is not spins


def test_the_graph_is_shown_the_history_as_it_grows(host):
    h = host(passes(0, 0, 9))  # two misses, then a six-line win for the lucky 7
    play(Velmora, goal=1, liveStats=True)
    (window,) = h.stavorn.graphs
    assert window.frames == [
        ([0], [100]),
        ([0], [100]),
        ([0, 1], [100, 99]),
        ([0, 1, 2], [100, 99, 98]),
        ([0, 1, 2, 3], [100, 99, 98, 103]),
    ]
    assert [c[1][3] for c in h.calls_to("LiveGraph.update_graph")] == [0, 1, 1, 1, 0]
    assert h.names()[-1] == "LiveGraph.run"


class FallingLimit:
    """A table maximum that admits the stake once and then no more."""

    def __init__(self):
        self.answers = [True, False]

    def __ge__(self, stake):
        return self.answers.pop(0)


class Unreachable:
    """A table maximum that must never be compared."""

    def __ge__(self, stake):
        raise AssertionError("the table maximum was compared")


@pytest.mark.parametrize(
    "changes, script, returns, verdict, windows",
    [
        ({"goal": 0}, {}, {}, "Won", 0),
        ({"goal": 0}, {}, {"max_bets": [Unreachable()]}, "Won", 0),  # the goal test already failed
        ({"goal": 0.004}, {}, {}, "Won", 0),  # rounds to 0
        ({"goal": 1}, passes(3), {}, "Won", 1),  # a balance equal to the goal is a win
        # The third stake still runs: 98 - 1 equals the limit 100 - 3.
        ({"max_loss": 3}, passes(0, 0, 0), {}, "Lost", 3),
        ({"max_loss": 0}, {}, {}, "Tied", 0),
        ({"base_unit": 101, "max_loss": 200}, {}, {}, "Tied", 0),  # above the straight-up maximum 100
        ({}, passes(3), {"max_bets": [FallingLimit()]}, "Table Limit", 1),
        ({}, passes(*[0] * 36), {}, "Lost", 36),
    ],
    ids=[
        "goal 0",
        "goal 0 before the table maximum",
        "goal rounds to 0",
        "goal reached",
        "loss limit",
        "limit below the stake",
        "stake above the table maximum",
        "table maximum falls",
        "36 misses",
    ],
)
def test_stop_conditions_and_verdicts(host, changes, script, returns, verdict, windows):
    h = host(script, returns=returns)
    play(Velmora, **changes)
    assert record(h)[7] == verdict
    assert len(h.calls_to(*SPOT_CLICKS)) == windows
    spins, balances = history(h)
    assert len(spins) == len(balances) == windows + 1
    if windows == 36:
        assert "send_email" not in h.names()
        assert h.calls_to("send_special_email") == [call("send_special_email", TO, CURRENCY, 64, 10, from_addr=MAILBOX)]
    else:
        assert "send_special_email" not in h.names()
        assert h.only("send_email")[3] == verdict


@pytest.mark.parametrize("step, multiple", [(0, 2), (1, 3), (2, 6), (5, 9), (8, 12), (11, 18), (17, 36)])
def test_a_win_on_each_rung_group_credits_its_multiple(host, step, multiple):
    # `step` misses, then the lucky number itself; the goal is exactly the net gain.
    net = multiple - (step + 1)
    h = host(passes(*[0] * step, 7))
    play(Velmora, goal=net)
    assert record(h)[6:8] == [100 + net, "Won"]
    assert len(h.calls_to(*SPOT_CLICKS)) == step + 1


@pytest.mark.parametrize(
    "step, result",
    [
        (0, 19),
        (0, None),
        (1, 15),
        (2, 1),
        (5, 9),
        (8, 10),
        (11, 9),
        (17, 8),
        (17, "7"),
        (35, 36),
    ],
)
def test_a_pocket_outside_the_current_bet_is_a_miss(host, step, result):
    # For the lucky 7 each result lies in a wider bet than the one of its step, or in none.
    h = host(passes(*[0] * step, result, 0))
    play(Velmora, max_loss=step + 2)
    if step == 35:
        assert record(h)[6:8] == [64, "Lost"] and "send_special_email" in h.names()
    else:
        assert record(h)[6:8] == [100 - (step + 2), "Lost"]
        assert len(h.calls_to(*SPOT_CLICKS)) == step + 2


class Probe:
    """A pocket that records every number it is compared with."""

    def __init__(self, pocket, seen):
        self.pocket, self.seen = pocket, seen

    def __eq__(self, other):
        self.seen.append(other)
        return other == self.pocket


def covers(number, size):
    return list(range((number - 1) // size * size + 1, (number - 1) // size * size + size + 1))


@pytest.mark.parametrize(
    "misses, pocket, table, compared",
    [
        # A miss at step 0 reaches every group: each covered set is made and searched, then
        # the lucky number itself, then the zero rule (on its table only).
        (0, 0, "Table 3", [*covers(7, 18), *covers(7, 12), *covers(7, 6), 7, 8, 10, 11, 7, 8, 9, 7, 8, 7]),
        (
            0,
            0,
            "French Roulette Gold",
            [*covers(7, 18), *covers(7, 12), *covers(7, 6), 7, 8, 10, 11, 7, 8, 9, 7, 8, 7, 0],
        ),
        # At step 2 a 9 is found in the half and the dozen first, which are not this step's.
        (2, 9, "Table 3", [*range(1, 10), *range(1, 10), 7, 8, 9]),
    ],
)
def test_settlement_searches_every_group_it_reaches_in_order(host, misses, pocket, table, compared):
    seen = []
    h = host(passes(*[0] * misses, Probe(pocket, seen)))
    play(Velmora, table=table, max_loss=misses + 1, goal=3)
    assert seen == compared
    assert record(h)[7] == ("Won" if pocket else "Lost")


@pytest.mark.parametrize(
    "table, balances",
    [
        ("French Roulette Gold", [100.0, 99.85000000000001, 99.55]),
        ("Table 3", [100.0, 99.7, 99.4]),
    ],
)
def test_a_zero_at_step_0_gives_back_half_a_unit_on_one_table(host, table, balances):
    # 99.7 + round(0.15, 2) is left unrounded; the zero at step 1 is a plain miss.
    h = host(passes(0, 0))
    play(Velmora, table=table, base_unit=0.3, initial_balance=100.0, max_loss=0.6)
    assert history(h) == ([0, 1, 2], balances)
    assert [c[0] for c in h.calls_to(*SPOT_CLICKS)] == ["click_on_first_half", "click_on_twelve"]


@pytest.mark.parametrize(
    "script, spins, balances, clicks, results",
    [
        # Betting does not close: no result, and the next window stakes the same step again.
        (passes(Pass(closed=False), 0), [0, 0, 1], [100, 99, 98], ["click_on_first_half"] * 2, 1),
        # The table reports no spin: the step stays.
        (passes(Pass(settle=False), 0), [0, 0, 1], [100, 99, 98], ["click_on_first_half"] * 2, 1),
        # No window, but the spin is read and won: a credit without a stake.
        (passes(Pass(bet=False, result=3)), [1], [102], [], 1),
    ],
    ids=["betting stays open", "no result", "no window"],
)
def test_passes_without_a_window_or_a_result(host, script, spins, balances, clicks, results):
    h = host(script)
    play(Velmora, max_loss=2, goal=1)
    assert history(h) == (spins, balances)
    assert [c[0] for c in h.calls_to(*SPOT_CLICKS)] == clicks
    assert len(h.calls_to("result_check")) == results


def test_the_report_carries_the_rounded_amounts_and_the_stake_as_passed(host):
    h = host(passes(3))
    play(Velmora, base_unit=0.125, initial_balance=100.024, goal=0.104, max_loss=50.004)
    # Stake and credit move by 0.125 (100.02 - 0.125 -> 99.89, + 0.25 -> 100.14); the chip
    # plan and the limits use 0.12.
    assert h.only("find_best_combination")[3] == 0.12
    assert record(h) == ["05/03/2024", CASINO, "Velmora", 0.125, 100.02, 0.1, 100.14, "Won", "0 s"]
    assert h.calls_to("send_email") == [
        call("send_email", *CT, TO, "Won", CURRENCY, 0.125, 100.02, 100.14, 0.1, "0 s", "Velmora", from_addr=MAILBOX)
    ]


class HostFailure(Exception):
    pass


def test_a_host_exception_passes_out_unchanged_with_no_clean_up(host):
    failure = HostFailure("table lost")

    def result_check(casino, table, one):
        raise failure

    h = host({"can_I_bet": [True, True], "bet_time_closed": [True]}, returns={"result_check": result_check})
    with pytest.raises(HostFailure) as raised:
        play(Velmora, liveStats=True)
    assert raised.value is failure
    assert h.names()[-1] == "result_check"
    assert "click_on_first_half" in h.names()


class Flipping:
    """A `liveStats` that is false at set-up and true from then on."""

    def __init__(self):
        self.answers = [False, True]

    def __bool__(self):
        return self.answers.pop(0) if len(self.answers) > 1 else self.answers[0]


def test_a_graph_asked_for_after_set_up_is_unbound(host):
    h = host(passes(3))
    with pytest.raises(
        UnboundLocalError, match="cannot access local variable 'stats_graph' where it is not associated with a value"
    ):
        play(Velmora, liveStats=Flipping())
    # The first window's point was recorded before the graph was asked for.
    assert h.names()[-1] == "can_I_bet"


@pytest.mark.parametrize(
    "number, error",
    [
        (0, ValueError),
        (37, ValueError),
        (-7, ValueError),
        (10**30, ValueError),
        (True, TypeError),
        (7.0, TypeError),
        ("7", TypeError),
        (None, TypeError),
    ],
)
def test_a_lucky_number_off_the_ladder_is_refused_before_any_host_call(host, number, error):
    h = host()
    with pytest.raises(error) as raised:
        play(Velmora, number=number)
    assert str(raised.value) == f"the lucky number must be an int from 1 to 36, got {number!r}"
    assert h.calls == []


def test_runs_leak_no_references(host):
    host()  # the stand-ins that monkeypatch puts back afterwards
    casino, table = "Casino " + "Alba", "Table " + "3"
    amounts = [0.25, 100.5, 0.25, 50.5]
    watched = (casino, table, *amounts)

    def one_run(script, live_stats):
        h = Host(script=script)
        Velmora.Kestrine, Velmora.Stavorn, Velmora.time = h.kestrine, h.stavorn, h.time
        play(
            Velmora,
            casino=casino,
            table=table,
            base_unit=amounts[0],
            initial_balance=amounts[1],
            goal=amounts[2],
            max_loss=amounts[3],
            liveStats=live_stats,
        )

    def both():
        one_run(passes(0, 3), True)  # a miss, then a dozen win reaches the goal
        one_run(passes(*[0] * 36), False)  # the whole ladder and the special mail

    assert_no_leak(both, watched, window=40)


class Recorded:
    """An amount that writes every subtraction it takes part in to a shared log."""

    def __init__(self, name, value, log):
        self.name, self.value, self.log = name, value, log

    def __round__(self, digits):
        return self

    def __sub__(self, other):
        self.log.append(f"{self.name} - {other.name}")
        return Recorded(f"({self.name} - {other.name})", self.value - other.value, self.log)

    def __add__(self, other):
        return Recorded(f"({self.name} + {other.name})", self.value + other.value, self.log)

    def __lt__(self, other):
        return self.value < other.value

    def __ge__(self, other):
        return self.value >= other.value

    def __eq__(self, other):
        return self.value == other.value

    def __ne__(self, other):
        return self.value != other.value


def test_the_verdict_computes_the_left_side_of_the_limit_first(host):
    # A loss limit below the stake: no pass runs, and both the loop test and the verdict
    # work out `balance - bet_amount` before `initial_balance - max_loss`.
    log = []
    h = host()
    play(
        Velmora,
        base_unit=Recorded("unit", 1, log),
        initial_balance=Recorded("initial", 100, log),
        goal=Recorded("goal", 10, log),
        max_loss=Recorded("max_loss", 0, log),
    )
    assert log == ["initial - unit", "initial - max_loss"] * 2
    assert record(h)[7] == "Tied"


@pytest.mark.skipif(os.name != "posix", reason="needs SIGINT")
@pytest.mark.ctrl_c
@pytest.mark.parametrize("loop", ["light wait", "chase"])
def test_ctrl_c_stops_a_run_whose_host_operations_are_builtins(tmp_path, loop):
    # Every operation of the loop is a C builtin, so no Python code runs in it to handle a signal.
    code = textwrap.dedent(f"""
        import operator, sys, time, types
        for name in ("Kestrine", "Stavorn"):
            sys.modules[name] = types.ModuleType(name)
        import Velmora
        Velmora.Kestrine = types.SimpleNamespace(
            max_bets=lambda casino, table: [100],
            find_best_combination=lambda *arguments: {{1: 1}},
            is_light={"max" if loop == "light wait" else "operator.is_"},  # "Table", or False
            mute=max,
            speak_message=time.monotonic,
            can_I_bet=operator.is_,
            bet_time_closed=operator.is_,
        )
        Velmora.time = types.SimpleNamespace(time=time.time, sleep=abs)
        print("running", flush=True)
        try:
            Velmora.Velmora_Strategy("Casino", "Table", "EUR", 1, 100, 10, 50, 7, "a@b", "v", False)
        except KeyboardInterrupt:
            print("interrupted")
    """)
    with started([sys.executable, "-c", code], stdout=subprocess.PIPE, text=True, cwd=tmp_path) as child:
        assert child.stdout.readline() == "running\n"
        time.sleep(0.5)
        child.send_signal(signal.SIGINT)
        try:
            output, _ = child.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            pytest.fail("the run went on after SIGINT")
    assert output == "interrupted\n"
