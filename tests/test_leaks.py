"""Reference leaks on the paths the host takes for hours: every public function on its main
path and on its error paths (argument errors, a host service failing at each of its call
sites, a bad chip plan, failing estimates, interrupts), called a few hundred times.

A path is clean when, over the repetitions, the reference counts of the objects passed in
stay exactly where they were, the garbage collector's object count stays within a small
bound, and the memory that Python allocated does not keep growing (the last catches leaked
numbers and strings, which the collector does not track).
"""

import os
import signal
import sys
from decimal import Decimal

import pytest
from leak_check import assert_no_leak, fresh
from recording_host import KESTRINE_OPERATIONS, STRATEGY_ARGUMENTS, FailingCalls, Host, lookups_alive, passes

import Velmora


def raises(error, call, *args, **kwargs):
    """Calls and checks that `error` (a type, or the very object) comes out."""
    try:
        call(*args, **kwargs)
    except BaseException as raised:  # noqa: BLE001 - KeyboardInterrupt is one of the paths
        if isinstance(error, BaseException):
            assert raised is error
        else:
            assert type(raised) is error, raised
        raised.__traceback__ = None
    else:
        raise AssertionError(f"{error} was not raised")


@pytest.fixture
def namespace():
    """Puts back every binding a test changes on the module."""
    names = ("Kestrine", "Stavorn", "time", "datetime", "random", "Velmora_Simulator", "Velmora_Percentage")
    saved = {name: getattr(Velmora, name) for name in names}
    yield Velmora
    for name, value in saved.items():
        setattr(Velmora, name, value)


def install(host):
    Velmora.Kestrine, Velmora.Stavorn, Velmora.time = host.kestrine, host.stavorn, host.time


# --- the live run -----------------------------------------------------------------------------

# Float amounts, so that the run's own arithmetic makes objects a leak would keep.
STRATEGY = {**STRATEGY_ARGUMENTS, "base_unit": 1.0, "initial_balance": 100.0, "goal": 10.0, "max_loss": 40.0}

# Between them the two runs make every host call the live run has: the light wait, the graph,
# each kind of spot, both mails.
SCENARIOS = {
    "light wait, graph, second half, win": (
        {**passes(0, 20), "is_light": [True, True, False]},
        {"number": 20, "goal": 1.0, "liveStats": True},
    ),
    "whole ladder of misses": (passes(*[0] * 36), {}),
}


def strategy_arguments(**changes):
    return {
        name: fresh(value) if isinstance(value, (str, float, Decimal)) else value
        for name, value in {**STRATEGY, **changes}.items()
    }


def call_sites(log):
    """The positions (from 1) of the first, second and last call of each name in a log."""
    positions = {}
    for index, (name, _, _) in enumerate(log, start=1):
        positions.setdefault(name, []).append(index)
    return sorted({p for found in positions.values() for p in (*found[:2], found[-1])})


class HostFailure(Exception):
    pass


def test_the_scenarios_make_every_host_call_of_a_live_run(namespace):
    made = set()
    for script, changes in SCENARIOS.values():
        host = Host(script=script)
        install(host)
        Velmora.Velmora_Strategy(**strategy_arguments(**changes))
        made.update(host.names())
    assert made == KESTRINE_OPERATIONS - {"get_base_units"} | {
        "time.time",
        "time.sleep",
        "LiveGraph",
        "LiveGraph.update_graph",
        "LiveGraph.keep_alive",
        "LiveGraph.run",
    }


@pytest.mark.parametrize("scenario", SCENARIOS)
def test_a_host_failing_at_each_call_site_leaks_nothing(namespace, scenario):
    script, changes = SCENARIOS[scenario]
    arguments = strategy_arguments(**changes)
    clean = Host(script=script)
    install(clean)
    Velmora.Velmora_Strategy(**arguments)
    sites = call_sites(clean.calls)
    assert {"result_check", "save_data", "LiveGraph.run" if changes else "send_special_email"} <= set(clean.names())

    def fail_everywhere():
        for at in sites:
            failure = HostFailure(at)
            install(Host(script=script, calls=FailingCalls(at, failure)))
            raises(failure, Velmora.Velmora_Strategy, **arguments)

    assert_no_leak(fail_everywhere, arguments.values(), window=30)


def test_an_interrupt_at_a_host_call_leaks_nothing(namespace):
    script, changes = SCENARIOS["light wait, graph, second half, win"]
    arguments = strategy_arguments(**changes)

    def interrupted():
        for at in (4, 12, 20):
            install(Host(script=script, calls=FailingCalls(at, KeyboardInterrupt())))
            raises(KeyboardInterrupt, Velmora.Velmora_Strategy, **arguments)

    assert_no_leak(interrupted, arguments.values())


class PairlessPlan:
    """A chip plan whose items are not (chip, count) pairs."""

    def __init__(self, items):
        self._items = items

    def items(self):
        return self._items


class FailingItems:
    def items(self):
        raise HostFailure("no chips")


class Exploding:
    """A value whose every comparison and truth test fails."""

    def __eq__(self, other):
        raise HostFailure("compared")

    __ne__ = __lt__ = __le__ = __ge__ = __gt__ = __eq__

    def __bool__(self):
        raise HostFailure("judged")

    __hash__ = object.__hash__


class Flipping:
    """A `liveStats` that is false at set-up and true from then on."""

    def __init__(self):
        self.answers = [False, True]

    def __bool__(self):
        return self.answers.pop(0) if len(self.answers) > 1 else self.answers[0]


class NoClock:
    @classmethod
    def now(cls):
        raise HostFailure("no clock")


RUN_FAILURES = {
    # (the host's answers, changed arguments, what else the namespace holds, the error)
    "plan None": ({"find_best_combination": None}, {}, {}, AttributeError),
    "plan a list": ({"find_best_combination": []}, {}, {}, AttributeError),
    "count a float": ({"find_best_combination": {5: 1.5}}, {}, {}, TypeError),
    "second count a str": ({"find_best_combination": {5: 1, 1: "2"}}, {}, {}, TypeError),
    "item of three": ({"find_best_combination": PairlessPlan([(1, 2, 3)])}, {}, {}, ValueError),
    "item of one": ({"find_best_combination": PairlessPlan([(1,)])}, {}, {}, ValueError),
    "item not iterable": ({"find_best_combination": PairlessPlan([5])}, {}, {}, TypeError),
    "items failing": ({"find_best_combination": FailingItems()}, {}, {}, HostFailure),
    "maximum not indexable": ({"max_bets": 5}, {}, {}, TypeError),
    "maximum empty": ({"max_bets": []}, {}, {}, IndexError),
    "maximum not comparable": ({"max_bets": [Exploding()]}, {}, {}, HostFailure),
    "pocket not comparable": ({"result_check": lambda *a: Exploding()}, {}, {}, HostFailure),
    "window not judged": ({"can_I_bet": lambda *a: Exploding()}, {}, {}, HostFailure),
    "Decimal half unit back": (
        {},
        {
            "table": "French Roulette Gold",
            "base_unit": Decimal("0.5"),
            "initial_balance": Decimal("100"),
            "goal": Decimal("10"),
            "max_loss": Decimal("40"),
        },
        {},
        TypeError,
    ),
    "amount a str": ({}, {"goal": "10"}, {}, TypeError),
    "liveStats not judged": ({}, {"liveStats": Exploding()}, {}, HostFailure),
    "graph unbound": ({}, {"liveStats": Flipping}, {}, UnboundLocalError),
    "no clock for the date": ({}, {}, {"datetime": NoClock}, HostFailure),
    "no sleep": ({}, {"liveStats": True}, {"time": object()}, AttributeError),
    "lucky number 0": ({}, {"number": 0}, {}, ValueError),
    "lucky number huge": ({}, {"number": 10**30}, {}, ValueError),
    "lucky number a float": ({}, {"number": 7.0}, {}, TypeError),
    "lucky number a str": ({}, {"number": "7"}, {}, TypeError),
}


@pytest.mark.parametrize("case", RUN_FAILURES)
def test_a_run_that_fails_inside_leaks_nothing(namespace, case):
    returns, changes, bindings, error = RUN_FAILURES[case]
    # Unless it fails first, the run misses, then wins a dozen and reaches its goal.
    arguments = strategy_arguments(**{"goal": 1.0, **changes})
    if not isinstance(arguments["number"], bool) and isinstance(arguments["number"], (int, str)):
        arguments["number"] = fresh(arguments["number"])
    script = {name: answers for name, answers in passes(0, 3).items() if name not in returns}
    watched = [value for name, value in arguments.items() if name != "liveStats"]

    def run():
        install(Host(script=script, returns=returns, times=(5.0, 9.0)))
        for name, value in bindings.items():
            setattr(Velmora, name, value)
        if changes.get("liveStats") is Flipping:
            arguments["liveStats"] = Flipping()
        raises(error, Velmora.Velmora_Strategy, **arguments)

    assert_no_leak(run, watched)


@pytest.mark.parametrize("scenario", SCENARIOS)
def test_whole_runs_with_decimal_and_eighth_amounts_leak_nothing(namespace, scenario):
    # Decimal amounts and a base unit of eighths take other paths through the arithmetic
    # and the rounding than the floats of the other tests.
    script, changes = SCENARIOS[scenario]
    goal_reached_by_the_win = bool(changes)
    calls = [
        strategy_arguments(
            **{
                **changes,
                "base_unit": Decimal("1.25"),
                "initial_balance": Decimal("100.004"),
                "goal": Decimal("1") if goal_reached_by_the_win else Decimal("10"),
                "max_loss": Decimal("50"),
            }
        ),
        strategy_arguments(
            **{
                **changes,
                "goal": 0.1 if goal_reached_by_the_win else 10.0,
                "base_unit": 0.125,
                "initial_balance": 100.375,
                "max_loss": 20.005,
            }
        ),
    ]

    def run():
        for arguments in calls:
            install(Host(script=script))
            assert Velmora.Velmora_Strategy(**arguments) is None

    assert_no_leak(run, [v for arguments in calls for v in arguments.values()], window=50)


def test_the_bet_cover_lookup_leaks_nothing(namespace):
    found = []

    def max_bets(casino, table):
        found.extend(lookups_alive(Velmora))
        return [100]

    install(Host(returns={"max_bets": max_bets}))
    Velmora.Velmora_Strategy(**strategy_arguments(goal=0.0))
    (where_is_it,) = found
    number, big = fresh(7), fresh(10**20)

    def lookups():
        for domain in (18, 12, 6, 4, 3, 2, 1, 5):
            where_is_it(number, domain)
            where_is_it(big, domain)
        assert where_is_it(number=0, domain=4) is None
        raises(TypeError, where_is_it, "7", 18)
        raises(TypeError, where_is_it, number)
        raises(TypeError, where_is_it, number, 4, extra=1)

    assert_no_leak(lookups, [number, big])


# --- argument errors of every function -------------------------------------------------------

FUNCTIONS = {
    "Velmora_Strategy": list(STRATEGY),
    "Velmora_Simulator": ["base_unit", "initial_balance", "goal", "max_loss"],
    "Velmora_Percentage": ["base_unit", "initial_balance", "goal", "max_loss", "quiet"],
    "Velmora_Optimal_Base_Unit": ["casino", "table", "currency", "initial_balance", "goal", "max_loss"],
}


@pytest.mark.parametrize("name", FUNCTIONS)
def test_argument_errors_leak_nothing(name):
    function = getattr(Velmora, name)
    parameters = FUNCTIONS[name]
    values = [fresh(f"value {i}") for i in range(len(parameters) + 1)]
    first, *rest = parameters
    # A keyword name made at run time, so that its count is its own.
    unknown = fresh("no_such_parameter")

    def bad_calls():
        raises(TypeError, function, *values)  # one too many
        raises(TypeError, function, *values[:-2])  # one too few
        raises(TypeError, function, *values[:-3], **{rest[-1]: values[0]})  # the last but one missing
        raises(TypeError, function, *values[:-1], **{first: values[-1]})  # given twice
        raises(TypeError, function, *values[:-1], **{unknown: values[-1]})
        raises(TypeError, function, **{p: v for p, v in zip(parameters[1:], values)})

    assert_no_leak(bad_calls, [*values, unknown])


# --- the planning tools ---------------------------------------------------------------------


class Wheel:
    """A stand-in for the `random` module: pockets from a list, then `failure`."""

    def __init__(self, pockets, failure):
        self.pockets = list(pockets)
        self.failure = failure

    def choice(self, sequence):
        if not self.pockets:
            raise self.failure
        return self.pockets.pop(0)


def test_simulator_error_paths_leak_nothing(namespace):
    amounts = [fresh(x) for x in (0.5, 100.0, 10.0, 50.0)]
    nan = float("nan")

    def chases():
        Velmora.random = Wheel([0, 0, 1, 36, 2], HostFailure("wheel stuck"))
        raises(HostFailure, Velmora.Velmora_Simulator, *amounts)
        Velmora.random = Wheel([], KeyboardInterrupt())
        raises(KeyboardInterrupt, Velmora.Velmora_Simulator, *amounts)
        Velmora.random = object()
        raises(AttributeError, Velmora.Velmora_Simulator, *amounts)
        Velmora.random = Wheel([Exploding()], None)
        raises(HostFailure, Velmora.Velmora_Simulator, *amounts)
        Velmora.random = Wheel([1], None)
        assert Velmora.Velmora_Simulator(amounts[0], nan, amounts[2], amounts[3]) is None

    assert_no_leak(chases, [*amounts, nan])


class BrokenOutput:
    def write(self, text):
        raise HostFailure("no terminal")

    def flush(self):
        pass


def test_percentage_paths_leak_nothing(namespace, monkeypatch):
    amounts = [fresh(x) for x in (0.5, 100.0, 10.0, 50.0)]
    quiet = fresh("quiet")
    answers = ["yes", "no", None]

    def stand_in_simulator(failing_at=None):
        count = 0

        def simulator(*arguments):
            nonlocal count
            count += 1
            if count == failing_at:
                raise HostFailure("chase failed")
            return answers[count % 3]

        return simulator

    def estimates():
        # The general engine: the namespace's simulator, 10000 times.
        Velmora.Velmora_Simulator = stand_in_simulator()
        assert Velmora.Velmora_Percentage(*amounts, quiet) == 33.33
        Velmora.Velmora_Simulator = stand_in_simulator(failing_at=5000)
        raises(HostFailure, Velmora.Velmora_Percentage, *amounts, quiet)
        Velmora.Velmora_Simulator = own_percentage  # takes five arguments, is given four
        raises(TypeError, Velmora.Velmora_Percentage, *amounts, quiet)
        del Velmora.Velmora_Simulator
        raises(NameError, Velmora.Velmora_Percentage, *amounts, quiet)
        Velmora.Velmora_Simulator = own_simulator
        # The module's own simulator: an argument it rejects at the first chase, a quiet
        # that cannot be judged, and a progress line that cannot be printed.
        raises(TypeError, Velmora.Velmora_Percentage, fresh("0.5"), *amounts[1:], quiet)
        raises(HostFailure, Velmora.Velmora_Percentage, *amounts, Exploding())
        with monkeypatch.context() as patch:
            patch.setattr(sys, "stdout", BrokenOutput())
            raises(HostFailure, Velmora.Velmora_Percentage, *amounts, False)

    own_simulator, own_percentage = Velmora.Velmora_Simulator, Velmora.Velmora_Percentage
    assert_no_leak(estimates, [*amounts, quiet], window=30)


@pytest.mark.skipif(not hasattr(signal, "setitimer"), reason="needs an interval timer")
@pytest.mark.parametrize("engine", ["native", "general", "search"])
def test_an_interrupted_estimate_leaks_nothing(namespace, engine, capsys):
    # A base unit of 0: every chase runs to 36 misses in a row, so an estimate is long enough
    # for the timer to stop it. The general engine is forced by wrapping the simulator; the
    # search is stopped in the estimate of its second candidate.
    amounts = [fresh(x) for x in (0.0, 100.0, 10.0, 50.0)]
    own = Velmora.Velmora_Simulator
    if engine == "general":
        Velmora.Velmora_Simulator = lambda *arguments: own(*arguments)
    candidates = [fresh(1000.0), amounts[0]]
    Velmora.Kestrine = Candidates(candidates)
    interrupted = []

    def interrupt(signum, frame):
        raise KeyboardInterrupt

    def estimate():
        # A timer that runs out as the estimate returns interrupts the clean-up instead: the
        # outer handler counts that one too, so that no interrupt escapes the leak check.
        try:
            signal.setitimer(signal.ITIMER_REAL, 0.001)
            try:
                if engine == "search":
                    Velmora.Velmora_Optimal_Base_Unit("Casino Alba", "Table 3", "EUR", *amounts[1:])
                else:
                    Velmora.Velmora_Percentage(*amounts, True)
            finally:
                signal.setitimer(signal.ITIMER_REAL, 0)
        except KeyboardInterrupt:
            interrupted.append(True)
        capsys.readouterr()  # the search's progress line, which would pile up as memory

    previous = signal.signal(signal.SIGALRM, interrupt)
    try:
        assert_no_leak(estimate, [*amounts, *candidates], window=50)
    finally:
        signal.signal(signal.SIGALRM, previous)
    assert len(interrupted) > 140  # of 153 estimates


class Candidates:
    """`get_base_units` of a host: the base units, or an exception."""

    def __init__(self, base_units):
        self.base_units = base_units

    def get_base_units(self, casino, table, currency):
        if isinstance(self.base_units, BaseException):
            raise self.base_units
        return self.base_units() if callable(self.base_units) else self.base_units


def failing_after(items, failure):
    def candidates():
        yield from items
        raise failure

    return candidates


def test_optimal_base_unit_paths_leak_nothing(namespace, capsys):
    host = [fresh(x) for x in ("Casino Alba", "Table 3", "EUR")]
    amounts = [fresh(x) for x in (100.0, 10.0, 50.0)]
    units = [fresh(x) for x in (0.5, 1.0, 2.0, 20.0)]

    def estimate(base_unit, initial_balance, goal, max_loss, quiet):
        return {0.5: 40.0, 1.0: 55.5, 2.0: 55.5}[base_unit]

    def failing_estimate(base_unit, *rest):
        if base_unit == 2.0:
            raise HostFailure("estimate failed")
        return 1.0

    def searches():
        Velmora.Velmora_Percentage = estimate
        Velmora.Kestrine = Candidates(units)
        assert Velmora.Velmora_Optimal_Base_Unit(*host, *amounts) == (units[1], 55.5)
        Velmora.Kestrine = Candidates(tuple(units))
        assert Velmora.Velmora_Optimal_Base_Unit(*host, *amounts)[0] is units[1]
        for candidates, error in [
            (HostFailure("no table"), HostFailure),
            (5, TypeError),  # not iterable
            ([], ValueError),  # max() of nothing
            (lambda: iter(units), TypeError),  # not indexable, after every estimate
            (failing_after(units[:2], HostFailure("lost the list")), HostFailure),
            ([units[0], Exploding()], HostFailure),
        ]:
            Velmora.Kestrine = Candidates(candidates)
            raises(error, Velmora.Velmora_Optimal_Base_Unit, *host, *amounts)
        Velmora.Velmora_Percentage = failing_estimate
        Velmora.Kestrine = Candidates(units)
        raises(HostFailure, Velmora.Velmora_Optimal_Base_Unit, *host, *amounts)
        Velmora.Velmora_Percentage = lambda *arguments: "not a number"
        raises(TypeError, Velmora.Velmora_Optimal_Base_Unit, *host, *amounts)  # max() compares str and float
        # The module's own estimate, on a candidate whose chases play no spin.
        Velmora.Velmora_Percentage = own_percentage
        Velmora.Kestrine = Candidates([zero, units[3]])
        assert Velmora.Velmora_Optimal_Base_Unit(*host, amounts[0], fresh(0.0), amounts[2]) == (zero, 100.0)
        capsys.readouterr()

    own_percentage = Velmora.Velmora_Percentage
    zero = fresh(0.0)
    assert_no_leak(searches, [*host, *amounts, *units, zero])


# --- the installer ----------------------------------------------------------------------------


SCRIPT = "function f() {\n    toggleDellomirOptions();\n}\n"
CALL = "\ntoggleVelmoraOptions();\n"
TARGET = "toggleDellomirOptions();"


class InterruptedPath:
    def __fspath__(self):
        raise KeyboardInterrupt


class Unprintable(Exception):
    def __str__(self):
        raise HostFailure("cannot say what went wrong")


class UnprintablePath:
    def __fspath__(self):
        raise Unprintable


def test_installer_error_paths_leak_nothing(installer, tmp_path, capsys, monkeypatch):
    page = tmp_path / "scripts.js"
    undecodable = tmp_path / "undecodable.js"
    undecodable.write_bytes(b"\xff\xfe\xfa " + TARGET.encode() + b"\n")
    path, bad_path = fresh(str(page)), fresh(str(undecodable))
    code, target = fresh(CALL), fresh(TARGET)
    add = installer.add_code_after_line

    def replace_fails(*_):
        raise OSError(28, "No space left on device")

    def calls():
        page.write_text(SCRIPT)
        add(path, code, target)  # patched: a new copy replaces the page
        page.write_text(SCRIPT)
        add(path, 3, target)  # the new text refuses an int before anything is written
        with monkeypatch.context() as patch:
            patch.setattr(os, "replace", replace_fails)
            add(path, code, target)  # the copy is dropped and the page patched in place
        add(bad_path, code, target)  # the read fails inside the file's with-block
        raises(KeyboardInterrupt, add, InterruptedPath(), code, target)
        raises(HostFailure, add, UnprintablePath(), code, target)  # the handler's own print fails
        raises(TypeError, add, path, code)
        raises(TypeError, add, path, code, target, file_path=path)
        raises(TypeError, add, path, code, target, path=path)
        out = capsys.readouterr().out.splitlines()
        assert [line.split(":")[0] for line in out] == ["An error occurred"] * 2, out

    assert_no_leak(calls, [path, bad_path, code, target])
    assert sorted(os.listdir(tmp_path)) == ["scripts.js", "undecodable.js"]
