"""The planning tools: one simulated chase, the goal probability and the base unit search."""

import random
import types
from decimal import Decimal
from fractions import Fraction

# The benchmark's plain Python transcription of the tools is the model they are held to.
import pure_python_planning as reference
import pytest
from leak_check import assert_no_leak, fresh

import Velmora

NAN = float("nan")
INF = float("inf")

# (base_unit, initial_balance, goal, max_loss): ints, floats, rounding-sensitive values,
# limits that stop the chase at once, and Python number types other than int and float.
PARAMETER_SETS = [
    (1, 100, 10, 50),
    (0.5, 100.0, 20, 100),
    (0.125, 50, 5.005, 20.335),
    (2.675, 100, 30, 60),
    (1, 100, 0.004, 50),
    (1, 100, 10, 0),
    (0, 100, 10, 0),
    (1, 10**20, 5, 40),
    (Decimal("0.5"), Decimal("100"), Decimal("10"), Decimal("50")),
    (Fraction(1, 8), 50, 5, 20),
    (True, 100, 3, 50),
    (1, INF, 10, 50),
    (1, 100, 10, INF),
    (-1, 100, 10, 50),
]


@pytest.mark.parametrize("arguments", PARAMETER_SETS, ids=repr)
def test_simulator_plays_the_reference_chase(monkeypatch, arguments):
    for seed in range(40):
        monkeypatch.setattr(Velmora, "random", random.Random(seed))
        expected_generator = random.Random(seed)
        monkeypatch.setattr(reference, "random", expected_generator)
        expected = reference.Velmora_Simulator(*arguments)
        assert Velmora.Velmora_Simulator(*arguments) == expected
        assert Velmora.random.getstate() == expected_generator.getstate()


@pytest.mark.parametrize(
    "arguments, expected",
    [
        ((1, 100, 0.004, 50), "yes"),  # the goal rounds to 0: no spin at all
        ((1, 100, -5, 50), "yes"),
        ((1, 100, 10, 0), "no"),  # the loss limit rounds below the bet
        ((1, 100, 10, 0.994), "no"),
        ((0, 100, 10, 0), "no"),  # a base unit of 0 ends only after 36 misses
        ((1, NAN, 10, 50), None),
    ],
)
def test_simulator_outcomes_that_need_no_luck(arguments, expected):
    assert Velmora.Velmora_Simulator(*arguments) == expected


def test_the_limits_are_inclusive(monkeypatch):
    # One spin of 1 on step 0 wins: 100 - 1 + 2 = 101 reaches the goal of exactly 1, and the
    # loss limit of exactly one stake still lets that spin be played.
    monkeypatch.setattr(Velmora, "random", types.SimpleNamespace(choice=lambda seq: 1))
    assert Velmora.Velmora_Simulator(1, 100, 1, 1) == "yes"


def test_thirty_six_misses_end_the_chase_though_the_loss_limit_allows_more(monkeypatch):
    spins = []
    monkeypatch.setattr(Velmora, "random", types.SimpleNamespace(choice=lambda seq: spins.append(0) or 0))
    assert Velmora.Velmora_Simulator(1, 100, 10, 1000) == "no"
    assert len(spins) == 36


def test_each_spin_is_a_choice_from_range_37_on_the_namespace_random(monkeypatch):
    seen = []
    monkeypatch.setattr(Velmora, "random", types.SimpleNamespace(choice=lambda seq: seen.append(seq) or 5))
    Velmora.Velmora_Simulator(1, 100, 1, 50)
    assert seen == [range(37)]


@pytest.mark.parametrize(
    "arguments, message_part",
    [
        (("1", 100, 10, 50), "type str doesn't define __round__"),
        ((1, None, 10, 50), "type NoneType doesn't define __round__"),
        ((1, 100, 10, [50]), "type list doesn't define __round__"),
        ((1, 100, "10", 50), "type str doesn't define __round__"),
    ],
)
def test_simulator_passes_python_errors_out(arguments, message_part):
    with pytest.raises(TypeError, match=message_part):
        Velmora.Velmora_Simulator(*arguments)


def test_simulator_passes_a_failing_generator_out(monkeypatch):
    def failing(seq):
        raise KeyboardInterrupt

    monkeypatch.setattr(Velmora, "random", types.SimpleNamespace(choice=failing))
    with pytest.raises(KeyboardInterrupt):
        Velmora.Velmora_Simulator(1, 100, 10, 50)


@pytest.mark.parametrize(
    "arguments, expected",
    [((1, 100, 0, 50), 100.0), ((1, 100, 10, 0), 0.0), ((0, 100, 10, 50), 0.0)],
)
def test_percentage_extremes_are_floats(arguments, expected):
    result = Velmora.Velmora_Percentage(*arguments, True)
    assert type(result) is float and result == expected


def test_percentage_counts_the_yes_answers_of_the_namespace_simulator(monkeypatch):
    answers = iter(["yes"] * 25 + ["no"] * 4975 + [None] * 5000)
    calls = []

    def simulator(*arguments):
        calls.append(arguments)
        return next(answers)

    monkeypatch.setattr(Velmora, "Velmora_Simulator", simulator)
    assert Velmora.Velmora_Percentage(1, 2, 3, 4, True) == 0.25
    assert calls == [(1, 2, 3, 4)] * 10000


@pytest.mark.parametrize("quiet", [True, 1, "x", False, 0, None, ""])
def test_percentage_prints_one_line_unless_quiet(capsys, quiet):
    Velmora.Velmora_Percentage(1, 100, 0, 50, quiet)
    expected = "" if quiet else "Please wait while calculating the probability ...\n"
    assert capsys.readouterr().out == expected


def test_percentage_matches_the_reference_estimate(monkeypatch):
    monkeypatch.setattr(Velmora, "random", random.Random(11))
    monkeypatch.setattr(reference, "random", random.Random(11))
    expected = reference.Velmora_Percentage(0.5, 100, 5, 30, True)
    assert Velmora.Velmora_Percentage(0.5, 100, 5, 30, True) == expected


def test_percentage_error_after_the_progress_line(capsys):
    with pytest.raises(TypeError):
        Velmora.Velmora_Percentage("1", 100, 10, 50, False)
    assert capsys.readouterr().out == "Please wait while calculating the probability ...\n"


class Host:
    """A `Kestrine` stand-in that offers base units and records what was asked."""

    def __init__(self, base_units):
        self.base_units = base_units
        self.calls = []

    def get_base_units(self, *arguments):
        self.calls.append(arguments)
        return self.base_units


@pytest.fixture
def search(monkeypatch):
    """Runs the search with a host offering `base_units` and scripted estimates."""

    def run(base_units, estimates=None):
        host = Host(base_units)
        monkeypatch.setattr(Velmora, "Kestrine", host)
        estimated = []
        if estimates is not None:

            def percentage(*arguments):
                estimated.append(arguments)
                return estimates[arguments[0]]

            monkeypatch.setattr(Velmora, "Velmora_Percentage", percentage)
        result = Velmora.Velmora_Optimal_Base_Unit("casino", "table", "EUR", 100, 10, 50)
        assert host.calls == [("casino", "table", "EUR")]
        return result, estimated

    return run


def test_search_estimates_only_candidates_that_fit_and_prints_one_line(search, capsys):
    # 10 equals the goal, the limit that binds first; 11 is larger than the goal.
    result, estimated = search([1, 10, 11, 0.5], {1: 40.0, 10: 70.0, 0.5: 20.0})
    assert result == (10, 70.0)
    assert estimated == [(1, 100, 10, 50, True), (10, 100, 10, 50, True), (0.5, 100, 10, 50, True)]
    assert capsys.readouterr().out == "Please wait while calculating the optimal base unit ...\n"


@pytest.mark.parametrize(
    "base_units, estimates, expected",
    [
        ([2, 1, 5], {2: 50.0, 1: 60.0, 5: 60.0}, (1, 60.0)),  # ties go to the earliest
        ([200, 2, 1], {2: 0.0, 1: 0.0}, (200, 0.0)),  # all 0.0: the first of the whole list
        ((60, 70), {}, (60, 0.0)),
    ],
)
def test_search_tie_break(search, base_units, estimates, expected):
    result, _ = search(base_units, estimates)
    assert result == expected and type(result[1]) is float


def test_search_returns_the_very_candidate_object(search):
    candidate = Decimal("2.50")
    (chosen, percentage), _ = search([candidate], {candidate: 12.5})
    assert chosen is candidate and percentage == 12.5


def test_search_over_nothing_fails_after_the_progress_line(search, capsys):
    with pytest.raises(ValueError, match="empty"):
        search([])
    assert capsys.readouterr().out == "Please wait while calculating the optimal base unit ...\n"


def test_search_needs_an_indexable_sequence_after_all_estimates(search):
    estimates = {1: 10.0, 2: 20.0}
    with pytest.raises(TypeError, match="not subscriptable"):
        search(iter([1, 2]), estimates)


def test_search_uses_the_real_estimate(search, monkeypatch):
    # The same draws, estimated one candidate after the other as the search does.
    monkeypatch.setattr(Velmora, "random", random.Random(5))
    estimates = [Velmora.Velmora_Percentage(b, 100, 10, 50, True) for b in (1, 2)]
    assert estimates[0] != estimates[1]
    monkeypatch.setattr(Velmora, "random", random.Random(5))
    (chosen, percentage), _ = search([1, 2])
    best = max(estimates)
    assert (chosen, percentage) == (estimates.index(best) + 1, best)


@pytest.mark.parametrize(
    "arguments, keywords, error",
    [
        ((0.5, 100.0, 10.0, 50.0), {}, None),
        ((Decimal("0.125"), Decimal("100"), Decimal("10"), Decimal("50")), {}, None),
        (("1", 100.0, 10.0, 50.0), {}, TypeError),
        ((0.5, 100.0, 10.0), {}, TypeError),
        ((0.5, 100.0, 10.0, 50.0), {"extra": 1.5}, TypeError),
    ],
)
def test_simulator_leaks_no_references(arguments, keywords, error):
    arguments = [fresh(a) for a in arguments]

    def call():
        try:
            Velmora.Velmora_Simulator(*arguments, **keywords)
        except TypeError:
            raised = TypeError
        else:
            raised = None
        assert raised is error

    assert_no_leak(call, arguments)
