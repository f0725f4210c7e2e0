"""Random host scripts for the live run, held call for call against the plain-Python model.

Each example draws what the host answers (betting windows, closes, pockets that may be None or
a str, the light wait, the table maximum, the chip plan), the table, the amounts (int, float,
Decimal, eighths such as 0.125, and now and then a mix; a quarter of the time traced, so that
their rounding, arithmetic and comparisons are logged), the lucky number and `liveStats`
(now and then false at set-up and true later). The module and the model each play it on a
recording host of their own that also logs every lookup of a host operation; their whole logs
(lookups, host calls with their arguments, operations on the amounts, truth tests of
`liveStats`, the record, the mail, the graph calls and what the graph was shown) and their
outcomes must be the same, in the same order. Then the host fails at a random entry of its
log: the very exception object passes out of the module, and nothing more is logged.
"""

import contextlib
from decimal import Decimal

import live_run_model as model
from hypothesis import HealthCheck, Phase, find, given, settings
from hypothesis import strategies as st
from recording_host import MAILBOX, FailingCalls, FixedDatetime, Host
from traced_values import LateTruth, RunLog, Traced

import Velmora


class HostFailure(Exception):
    pass


@contextlib.contextmanager
def installed(host):
    names = ("Kestrine", "Stavorn", "time", "datetime")
    saved = {name: getattr(Velmora, name) for name in names}
    Velmora.Kestrine, Velmora.Stavorn, Velmora.time = host.kestrine, host.stavorn, host.time
    Velmora.datetime = FixedDatetime
    try:
        yield
    finally:
        for name, value in saved.items():
            setattr(Velmora, name, value)


# --- what a run is made of ------------------------------------------------------------------


def amount(kind, units, cents):
    """`units` whole units and `cents` hundredths, as a money amount of the given kind."""
    if kind == "int":
        return units
    if kind == "float":
        return units + cents / 100
    if kind == "decimal":
        return Decimal(units) + Decimal(cents) / 100
    return units + (2 * (cents % 4) + 1) / 8  # eighths: two-decimal ties such as 0.125


@st.composite
def amounts(draw):
    kinds = st.sampled_from(["int", "float", "decimal", "eighths"])
    kind = draw(kinds)
    mixed = draw(st.integers(0, 9)) == 0

    def one(units):
        return amount(draw(kinds) if mixed else kind, draw(units), draw(st.integers(0, 99)))

    chosen = {
        "base_unit": one(st.sampled_from([0, 1, 1, 1, 2, 4])),
        "initial_balance": one(st.integers(20, 300)),
        "goal": one(st.integers(-1, 25)),
        "max_loss": one(st.integers(0, 60)),
    }
    if draw(st.integers(0, 19)) == 0:
        # A NaN fails every comparison, the verdict's included; a Decimal NaN raises on
        # comparison; infinities stop the chase at once.
        odd = draw(st.sampled_from([float("nan"), float("inf"), float("-inf"), Decimal("NaN"), Decimal("-Infinity")]))
        chosen[draw(st.sampled_from(sorted(chosen)))] = odd
    return chosen


truthy = st.sampled_from([True, True, True, 1, "open"])
falsy = st.sampled_from([False, False, 0, ""])
answers = st.one_of(truthy, truthy, falsy)
pockets = st.one_of(
    st.integers(0, 36),
    st.integers(0, 36),
    st.integers(0, 36),
    st.sampled_from([None, "7", "zero", 7.0, 0.0]),
)


class FallingLimit:
    """A table maximum that admits the stake `times` times and then no more."""

    def __init__(self, times):
        self.times = times

    def __ge__(self, stake):
        self.times -= 1
        return self.times >= 0

    def __repr__(self):
        return f"FallingLimit({self.times})"


def falling_maximum(times):
    # A new limit for each run: the model's and the module's must not share its count.
    return lambda casino, table: [FallingLimit(times)]


def weighted(common, rare, odds=4):
    return st.one_of(*[common] * odds, rare)


chip_plans = weighted(
    st.dictionaries(st.sampled_from([1, 2, 5, 25, 0.5, Decimal("0.10")]), st.integers(-1, 3), max_size=3),
    st.sampled_from([None, [], {5: 1.5}, {5: 1, 1: "2"}]),
)
table_maxima = weighted(
    st.builds(lambda top: [top, 500], st.sampled_from([1, 3, 50, 100.0, 2.5, Decimal("4")])),
    st.one_of(st.sampled_from([5, []]), st.builds(falling_maximum, st.integers(0, 6))),
)


@st.composite
def runs(draw):
    lights = draw(st.integers(0, 3))
    number = draw(weighted(st.integers(1, 36), st.sampled_from([0, 37, True, 7.0]), odds=9))
    long_chase = draw(st.booleans())
    if long_chase:
        # A steady table and a cold wheel (a pocket in the other half misses every rung, and
        # a few zeros), a sound set-up and room for 36 stakes: chases that go down to the
        # straight-up rungs, or that the table maximum stops on the way.
        number = draw(st.integers(1, 36))
        misses = draw(st.one_of(st.integers(8, 35), st.sampled_from([36, 38])))
        zeros = draw(st.sets(st.integers(0, misses - 1), max_size=3))
        far = 36 if number <= 18 else 1
        windows = [True] * 90
        closes = [True] * 45
        results = [0 if i in zeros else far for i in range(misses)] + draw(st.lists(pockets, max_size=4))
        maximum = draw(weighted(st.just([50, 500]), st.builds(falling_maximum, st.integers(1, 20)), odds=3))
        plan = draw(weighted(st.sampled_from([{1: 1}, {5: 1, 1: 0}]), st.sampled_from([None, [], {5: "2"}])))
        returns = {"max_bets": maximum, "find_best_combination": plan}
    else:
        windows = draw(st.lists(answers, max_size=50))
        closes = draw(st.lists(answers, max_size=40))
        results = draw(st.lists(pockets, max_size=30))
        returns = {"max_bets": draw(table_maxima), "find_best_combination": draw(chip_plans)}
    script = {
        "is_light": [True] * lights + [False],
        "can_I_bet": windows,
        "bet_time_closed": closes,
        "result_check": results,
    }
    start = draw(st.sampled_from([0.0, 1000.25, 1.7e9]))
    # A clock that answers NaN at the end fails the duration's int() after format_time is fetched.
    times = (start, start + draw(st.sampled_from([0.0, 0.99, 61.5, 3600.0, float("nan")])))
    arguments = {
        "casino": draw(st.sampled_from(["Casino Alba", "Casino Brin"])),
        "table": draw(st.sampled_from([model.GOLD_TABLE, "Table 3"])),
        "currency": "EUR",
        **draw(amounts()),
        "number": number,
        "to_addr": "player@example.org",
        "version": "v7",
        "liveStats": draw(weighted(st.sampled_from([True, False, 1, 0, "", "on"]), st.builds(LateTruth), odds=6)),
    }
    if long_chase:
        kind = draw(st.sampled_from(["int", "float", "decimal", "eighths"]))
        arguments.update(base_unit=amount(kind, 1, 0), max_loss=amount(kind, 40, 0), goal=amount(kind, 30, 0))
    if draw(st.integers(0, 3)) == 0:
        for name in ("base_unit", "initial_balance", "goal", "max_loss"):
            arguments[name] = Traced(arguments[name])
    return script, returns, times, arguments


# --- comparing two runs ---------------------------------------------------------------------


def outcome(call):
    try:
        return ("returned", call())
    except BaseException as error:  # noqa: BLE001 - the run's own exception is the outcome
        return ("raised", error)


def described(result):
    kind, value = result
    if kind == "returned":
        return kind, repr(value)
    return kind, type(value), str(value)


def play_both(script, returns, times, arguments, calls=lambda: None):
    model_host = Host(script=script, returns=returns, times=times, calls=calls(), log_lookups=True)
    with RunLog.into(model_host.calls):
        expected = outcome(lambda: model.strategy(model_host, FixedDatetime, MAILBOX, **arguments))
    module_host = Host(script=script, returns=returns, times=times, calls=calls(), log_lookups=True)
    with installed(module_host), RunLog.into(module_host.calls):
        actual = outcome(lambda: Velmora.Velmora_Strategy(**arguments))
    return model_host, expected, module_host, actual


@settings(max_examples=2000, derandomize=True, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(run=runs(), data=st.data())
def test_random_host_scripts_play_as_the_model(run, data):
    script, returns, times, arguments = run

    model_host, expected, module_host, actual = play_both(script, returns, times, arguments)
    assert described(actual) == described(expected)
    assert model.comparable_log(module_host, arguments) == model.comparable_log(model_host, arguments)

    if not model_host.calls:
        return  # refused before any host call: there is no call to fail at
    at = data.draw(st.integers(1, len(model_host.calls)), label="failing call")
    kind = data.draw(st.sampled_from([HostFailure, KeyboardInterrupt]), label="failure")
    failures = []

    def failing_calls():
        failures.append(kind("host failure"))
        return FailingCalls(at, failures[-1])

    model_host, expected, module_host, actual = play_both(script, returns, times, arguments, failing_calls)
    assert expected == ("raised", failures[0])
    assert actual[0] == "raised" and actual[1] is failures[1]
    assert actual[1].__context__ is None and actual[1].__cause__ is None
    # Nothing more after the failing call: no clean-up, no record, no mail.
    assert len(module_host.calls) == at
    assert model.comparable_log(module_host, arguments) == model.comparable_log(model_host, arguments)


PARTS_OF_A_RUN = {
    "Won",
    "Lost",
    "Tied",
    "Table Limit",
    "send_email",
    "send_special_email",
    "LiveGraph.run",
    "click_on_first_half",
    "click_on_second_half",
    "click_on_twelve",
    "click_on_six",
    "click_on_square",
    "click_on_triple",
    "click_on_cheval",
    "click_on_number",
    "ScriptExhausted",
    "TypeError",
    "ValueError",
    "AttributeError",
    "UnboundLocalError",
    "amount.round",
    "lookup",
}


def test_the_scripts_reach_every_part_of_the_run():
    """The generator is worth its examples only if it plays whole chases: its runs must come
    to each verdict and each mail, click every kind of spot and fail in each way, within a
    bounded number of draws."""
    seen = set()

    def reaches_every_part(run):
        script, returns, times, arguments = run
        _, _, host, actual = play_both(script, returns, times, arguments)
        seen.update(name for name in host.names() if name in PARTS_OF_A_RUN)
        if actual[0] == "raised":
            seen.add(type(actual[1]).__name__)
        seen.update(args[0][7] for _, args, _ in host.calls_to("save_data"))
        return seen >= PARTS_OF_A_RUN

    find(
        runs(),
        reaches_every_part,
        settings=settings(
            max_examples=3000,
            phases=[Phase.generate],
            database=None,
            deadline=None,
            suppress_health_check=list(HealthCheck),
        ),
    )
