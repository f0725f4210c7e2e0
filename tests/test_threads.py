"""The planning tools on one thread and live runs on another, at once.

The host may well estimate a base unit while a run is being played. Nothing is shared but
the module's bindings and the `random` generator, which the live run never touches: so the
planning tools must give exactly the answers they give alone from the same seed, and every
live run must make exactly the calls of the plain-Python model, while the interpreter
switches between the two threads as often as it can.
"""

import random
import subprocess
import sys
import threading
from decimal import Decimal

import live_run_model as model
import pytest
from child_process import with_default_sigint
from recording_host import MAILBOX, STRATEGY_ARGUMENTS, FixedDatetime, Host, Pass, passes

import Velmora

BASE_UNITS = [0.5, 1.0, 2.0, 20.0]


def planning_session():
    """What a host's planning page asks, in order; the answers, and the generator after."""
    answers = [Velmora.Velmora_Simulator(0.5, 100.0, 10.0, 50.0) for _ in range(300)]
    answers.append(Velmora.Velmora_Percentage(0.5, 100.0, 5.0, 20.0, True))  # native engine
    answers.append(Velmora.Velmora_Percentage(1, 50, 3, 10, True))
    # Decimal amounts play on the general engine, chase by chase on Python objects.
    answers.append(Velmora.Velmora_Percentage(Decimal("1"), Decimal("20"), Decimal("1"), Decimal("2"), True))
    answers.append(Velmora.Velmora_Optimal_Base_Unit("Casino Alba", "Table 3", "EUR", 100.0, 10.0, 50.0))
    return answers, random.getstate()


LIVE_RUNS = [
    # (script, changed arguments): each ends with its report, the first two with each mail
    ({**passes(0, 20), "is_light": [True, True, False]}, {"number": 20, "goal": 1.0, "liveStats": True}),
    (passes(*[0] * 36), {}),
    (
        passes(Pass(closed=False), Pass(settle=False), 0, 0, 9, 3),
        {"table": model.GOLD_TABLE, "base_unit": 0.125, "goal": 0.1},
    ),
    (
        passes(0, 13, 0, 0, 0, 0, 26),
        {
            "number": 26,
            "base_unit": Decimal("2.5"),
            "initial_balance": Decimal("100"),
            "goal": Decimal("5"),
            "max_loss": Decimal("80"),
            "liveStats": True,
        },
    ),
]

ARGUMENTS = {**STRATEGY_ARGUMENTS, "base_unit": 1.0, "initial_balance": 100.0, "goal": 10.0, "max_loss": 40.0}


class SharedKestrine:
    """The one `Kestrine` binding both threads see: the planning tools ask it for base units,
    the live run is answered by the recording host of the run in progress."""

    def __init__(self):
        self.live = None

    def get_base_units(self, casino, table, currency):
        return list(BASE_UNITS)

    def __getattr__(self, name):
        return getattr(self.live.kestrine, name)


@pytest.fixture
def bindings():
    names = ("Kestrine", "Stavorn", "time", "datetime")
    saved = {name: getattr(Velmora, name) for name in names}
    interval = sys.getswitchinterval()
    yield
    sys.setswitchinterval(interval)
    for name, value in saved.items():
        setattr(Velmora, name, value)


def test_planning_tools_and_live_runs_on_two_threads(bindings, capsys):
    kestrine = SharedKestrine()
    Velmora.Kestrine, Velmora.datetime = kestrine, FixedDatetime

    random.seed(2024)
    alone, state_alone = planning_session()
    assert all(answer in ("yes", "no") for answer in alone[:300])
    assert alone[-1][0] in BASE_UNITS and 0.0 < alone[-1][1] <= 100.0

    expected_logs = []
    for script, changes in LIVE_RUNS:
        arguments = {**ARGUMENTS, **changes}
        host = Host(script=script, times=(10.0, 75.5))
        assert model.strategy(host, FixedDatetime, MAILBOX, **arguments) is None
        expected_logs.append(model.comparable_log(host, arguments))

    failures = []
    live_started, planning_done = threading.Event(), threading.Event()
    played = []

    def planning():
        try:
            live_started.wait(timeout=60)
            random.seed(2024)
            played.append(("planning", planning_session()))
        except BaseException as error:  # noqa: BLE001 - reported by the main thread
            failures.append(error)
        finally:
            planning_done.set()

    def live():
        try:
            rounds = during_planning = 0
            live_started.set()
            while rounds < 3 or (not planning_done.is_set() and rounds < 200):
                planning_running = not planning_done.is_set()
                for (script, changes), expected in zip(LIVE_RUNS, expected_logs):
                    arguments = {**ARGUMENTS, **changes}
                    host = Host(script=script, times=(10.0, 75.5))
                    kestrine.live = host
                    Velmora.Stavorn, Velmora.time = host.stavorn, host.time
                    assert Velmora.Velmora_Strategy(**arguments) is None
                    assert model.comparable_log(host, arguments) == expected
                rounds += 1
                during_planning += planning_running and not planning_done.is_set()
            played.append(("live", during_planning))
        except BaseException as error:  # noqa: BLE001 - reported by the main thread
            failures.append(error)

    sys.setswitchinterval(1e-5)
    threads = [threading.Thread(target=planning), threading.Thread(target=live)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(timeout=300)
    assert not any(thread.is_alive() for thread in threads)
    assert failures == []

    ((together, state_together),) = [result for name, result in played if name == "planning"]
    assert together == alone
    assert state_together == state_alone
    # Runs that began and ended while the planning tools were at work.
    (during_planning,) = [result for name, result in played if name == "live"]
    assert during_planning >= 1
    capsys.readouterr()


# A loop whose every operation is C code runs no Python that would switch threads: the module
# must give other threads their turn itself. Each case runs in a process of its own, since a
# starved timer would hang it; the timer's SIGINT can only arrive if its thread got the lock.
STARVED_LOOP = """
import operator, signal, sys, threading, time, types
from decimal import Decimal
sys.modules["Kestrine"] = types.ModuleType("Kestrine")
sys.modules["Stavorn"] = types.ModuleType("Stavorn")
import Velmora

case = sys.argv[1]
truthy, falsy = "x".format, "".format   # builtins that take any arguments
Velmora.Kestrine = types.SimpleNamespace(
    max_bets=lambda casino, table: [100], find_best_combination=lambda *args: {1: 1},
    is_light=truthy if case == "light wait" else falsy, mute=truthy, speak_message=truthy,
    can_I_bet=falsy, bet_time_closed=truthy,
)
Velmora.time = types.SimpleNamespace(time=time.time, sleep=abs)
# The pocket 17 wins at step 0 for the lucky number 1 on every spin: a chase of Decimal
# amounts towards a goal it takes a billion wins to reach.
Velmora.random = types.SimpleNamespace(choice=operator.itemgetter(17))
start = time.monotonic()
threading.Timer(0.5, signal.raise_signal, [signal.SIGINT]).start()
try:
    if case == "general estimate":
        Velmora.Velmora_Percentage(Decimal(1), Decimal(100), Decimal(10**9), Decimal(50), True)
    else:
        Velmora.Velmora_Strategy("Casino Alba", "Table 3", "EUR", 1, 100, 10, 50, 7, "p@example.org", "v7", False)
except KeyboardInterrupt:
    print(f"interrupted after {time.monotonic() - start:.3f}")
"""


@pytest.mark.ctrl_c
@pytest.mark.parametrize("case", ["light wait", "chase", "general estimate"])
def test_a_timer_thread_runs_during_a_loop_of_c_operations(case):
    done = subprocess.run(
        with_default_sigint([sys.executable, "-c", STARVED_LOOP, case]),
        capture_output=True,
        text=True,
        timeout=60,
        check=True,
    )
    assert done.stderr == ""
    seconds = float(done.stdout.removeprefix("interrupted after "))
    assert 0.5 <= seconds < 10
