"""A recording stand-in for the host: `Kestrine`, `Stavorn.LiveGraph` and the `time` module.

Every call of any of them is appended to one list, `Host.calls`, as `(name, args, kwargs)`
with the very objects passed, so a test can assert the whole sequence of a run and check
identities (the graph sees the run's own lists). `Kestrine` answers the operations named in
`script` from per-operation queues, in order, and raises `ScriptExhausted` once a queue is
empty, which also ends a run that would otherwise go on forever; every other operation
answers from `returns`. An answer that is callable is called with the operation's arguments
and its result is the answer, so a test can act while a run is in progress.

    host = Host(script=passes(3, Pass(closed=False), 0)).install(monkeypatch, Velmora)
    play(Velmora, number=17, goal=5)
"""

import gc
import importlib.metadata
from dataclasses import dataclass
from datetime import datetime

# The sender address the installed module was built with, as its build recorded it.
MAILBOX = importlib.metadata.distribution("velmora").read_text("support_mailbox.txt").strip()


class FixedDatetime(datetime):
    """The module's `datetime`, stopped at one moment, so that records and mails are known."""

    @classmethod
    def now(cls, tz=None):
        return cls(2024, 3, 5, 23, 59, 58)


KESTRINE_OPERATIONS = frozenset(
    {
        "max_bets",
        "find_best_combination",
        "is_light",
        "mute",
        "speak_message",
        "can_I_bet",
        "bet_time_closed",
        "result_check",
        "click_at_base_unit",
        "click_on_first_half",
        "click_on_second_half",
        "click_on_twelve",
        "click_on_six",
        "click_on_square",
        "click_on_triple",
        "click_on_cheval",
        "click_on_number",
        "get_base_units",
        "format_time",
        "save_balance",
        "save_data",
        "send_email",
        "send_special_email",
    }
)

DEFAULT_RETURNS = {
    "max_bets": [100, 500, 1000],
    "find_best_combination": {1: 1},
    "is_light": False,
    "format_time": lambda seconds: f"{seconds} s",
}


class ScriptExhausted(Exception):
    """The run asked an operation more often than its script answers."""


def noting_lookups(owner, names):
    """A `__getattribute__` that logs, as ("lookup", ("<owner>.<name>",), {}), every lookup of
    one of `names`, before it is made, into the instance's `_calls` when its `_log_lookups`
    is set: a log then shows which callable was fetched before which argument was computed."""

    def __getattribute__(self, name):
        if name in names and object.__getattribute__(self, "_log_lookups"):
            object.__getattribute__(self, "_calls").append(("lookup", (f"{owner}.{name}",), {}))
        return object.__getattribute__(self, name)

    return __getattribute__


class FakeKestrine:
    _log_lookups = False

    def __init__(self, calls, script=None, returns=None, log_lookups=False):
        self._log_lookups = log_lookups
        self._calls = calls
        self._script = {name: list(answers) for name, answers in (script or {}).items()}
        self._returns = {**DEFAULT_RETURNS, **(returns or {})}
        unknown = (self._script.keys() | self._returns.keys()) - KESTRINE_OPERATIONS
        if unknown:
            raise ValueError(f"not Kestrine operations: {sorted(unknown)}")

    def __getattr__(self, name):
        if name not in KESTRINE_OPERATIONS:
            raise AttributeError(f"module 'Kestrine' has no attribute {name!r}")
        if self._log_lookups:
            self._calls.append(("lookup", (f"Kestrine.{name}",), {}))

        def operation(*args, **kwargs):
            self._calls.append((name, args, kwargs))
            if name in self._script:
                queue = self._script[name]
                if not queue:
                    raise ScriptExhausted(name)
                answer = queue.pop(0)
            else:
                answer = self._returns.get(name)
            return answer(*args, **kwargs) if callable(answer) else answer

        return operation


class FakeStavorn:
    def __init__(self, calls, log_lookups=False):
        graphs = self.graphs = []
        self._log_lookups = log_lookups

        class LiveGraph:
            _calls, _log_lookups = calls, log_lookups
            __getattribute__ = noting_lookups("stats_graph", {"update_graph", "keep_alive", "run"})

            def __init__(self, *args, **kwargs):
                calls.append(("LiveGraph", args, kwargs))
                graphs.append(self)
                # What the window was shown at each update: copies, since the run keeps
                # growing the lists it hands over.
                self.frames = []

            def update_graph(self, *args, **kwargs):
                calls.append(("LiveGraph.update_graph", args, kwargs))
                self.frames.append((list(args[1]), list(args[2])))

            def keep_alive(self, *args, **kwargs):
                calls.append(("LiveGraph.keep_alive", args, kwargs))

            def run(self, *args, **kwargs):
                calls.append(("LiveGraph.run", args, kwargs))

        self.LiveGraph = LiveGraph


class FakeTime:
    """`time.time()` answers `times` in order and then repeats the last; `sleep` returns at once."""

    _log_lookups = False

    def __init__(self, calls, times=(0.0,), log_lookups=False):
        self._calls = calls
        self._times = list(times)
        self._log_lookups = log_lookups

    def time(self):
        self._calls.append(("time.time", (), {}))
        return self._times.pop(0) if len(self._times) > 1 else self._times[0]

    def sleep(self, seconds):
        self._calls.append(("time.sleep", (seconds,), {}))

    __getattribute__ = noting_lookups("time", {"time", "sleep"})


@dataclass
class Pass:
    """One pass of the chase as the host answers it: the window opens (`bet`), betting
    closes (`closed`), the table reports the spin (`settle`) and its pocket (`result`)."""

    result: object = None
    bet: bool = True
    closed: bool = True
    settle: bool = True


def passes(*items):
    """The script for a sequence of passes; a bare value is a full pass with that result."""
    script = {"can_I_bet": [], "bet_time_closed": [], "result_check": []}
    for item in items:
        one = item if isinstance(item, Pass) else Pass(result=item)
        script["can_I_bet"].append(one.bet)
        script["bet_time_closed"].append(one.closed)
        if one.closed:
            script["can_I_bet"].append(one.settle)
            if one.settle:
                script["result_check"].append(one.result)
    return script


class FailingCalls(list):
    """A call log that raises `failure` right after it has recorded call number `at`
    (counted from 1): the host fails at that call, whichever it is."""

    def __init__(self, at, failure):
        super().__init__()
        self.at = at
        self.failure = failure

    def append(self, call):
        super().append(call)
        if len(self) == self.at:
            raise self.failure


class Host:
    """`calls` may be a list of the test's own (a list subclass that acts on `append` can
    fail a run at a chosen host call); a new empty list by default. With `log_lookups`, every
    lookup of an operation on `Kestrine`, `Stavorn`, `time` and the graph window is logged
    too, as ("lookup", ("Kestrine.max_bets",), {}), just before it is made."""

    def __init__(self, script=None, returns=None, times=(0.0,), calls=None, log_lookups=False):
        self.calls = [] if calls is None else calls
        self.kestrine = FakeKestrine(self.calls, script, returns, log_lookups)
        self.stavorn = FakeStavorn(self.calls, log_lookups)
        self.time = FakeTime(self.calls, times, log_lookups)

    def install(self, monkeypatch, module):
        monkeypatch.setattr(module, "Kestrine", self.kestrine)
        monkeypatch.setattr(module, "Stavorn", self.stavorn)
        monkeypatch.setattr(module, "time", self.time)
        return self

    def names(self):
        return [name for name, _, _ in self.calls]

    def calls_to(self, *names):
        return [call for call in self.calls if call[0] in names]

    def only(self, name):
        """The arguments of the one call to `name`."""
        (call,) = self.calls_to(name)
        return call[1]


# A modest chase: one base unit of 1 on the lucky number 7, a goal of 10, a loss limit of 50.
STRATEGY_ARGUMENTS = {
    "casino": "Casino Alba",
    "table": "Table 3",
    "currency": "EUR",
    "base_unit": 1,
    "initial_balance": 100,
    "goal": 10,
    "max_loss": 50,
    "number": 7,
    "to_addr": "player@example.org",
    "version": "v7",
    "liveStats": False,
}


def play(module, **changes):
    """`Velmora_Strategy` with `STRATEGY_ARGUMENTS`, some of them changed."""
    return module.Velmora_Strategy(**{**STRATEGY_ARGUMENTS, **changes})


def lookups_alive(module):
    """The bet cover lookups that live runs have made and that are still alive: a run's own
    `where_is_it` is reachable only this way (it is in no namespace)."""
    function_type = type(module.Velmora_Simulator)
    gc.collect()  # what an earlier test left in a reference cycle is not alive
    return [
        o
        for o in gc.get_objects()
        if type(o) is function_type and o.__qualname__ == "Velmora_Strategy.<locals>.where_is_it"
    ]


# The spots the ladder clicks, and the numbers each covers in the host's numbering of them.
SPOT_CLICKS = {name for name in KESTRINE_OPERATIONS if name.startswith("click_on_")}


def numbers_of_spot(name, arguments):
    """The numbers a spot covers, in the host's numbering of the spots."""
    casino, table, *where = arguments
    assert (casino, table) == (STRATEGY_ARGUMENTS["casino"], STRATEGY_ARGUMENTS["table"])
    if name == "click_on_first_half":
        return set(range(1, 19))
    if name == "click_on_second_half":
        return set(range(19, 37))
    if name == "click_on_cheval":
        low, high = where
        assert high == low + 1
        return {low, high}
    (index,) = where
    assert type(index) is int
    return {
        "click_on_twelve": set(range(12 * index - 11, 12 * index + 1)),
        "click_on_six": set(range(3 * index - 2, 3 * index + 4)),
        "click_on_square": {index, index + 1, index + 3, index + 4},
        "click_on_triple": set(range(3 * index - 2, 3 * index + 1)),
        "click_on_number": {index},
    }[name]
