"""Argument binding of the public functions: every parameter required, by position or name."""

import pytest

import Velmora

SIMULATOR = Velmora.Velmora_Simulator
TAKES = "{}() takes exactly {} positional arguments ({} given)"
MULTIPLE = "{}() got multiple values for keyword argument '{}'"
UNEXPECTED = "{}() got an unexpected keyword argument '{}'"


@pytest.mark.parametrize(
    "function, args, kwargs, message",
    [
        (SIMULATOR, (1, 100, 10, 50, 5), {}, TAKES.format("Velmora_Simulator", 4, 5)),
        (SIMULATOR, (), {}, TAKES.format("Velmora_Simulator", 4, 0)),
        (SIMULATOR, (1, 100, 10, 50, 5), {"goal": 1}, TAKES.format("Velmora_Simulator", 4, 5)),
        # The first parameter found neither way is reported, before any bad keyword.
        (SIMULATOR, (1, 100, 10), {"base_unit": 1}, TAKES.format("Velmora_Simulator", 4, 3)),
        (SIMULATOR, (1,), {"goal": 1, "bogus": 2}, TAKES.format("Velmora_Simulator", 4, 1)),
        (SIMULATOR, (1, 100, 10, 5), {"base_unit": 1}, MULTIPLE.format("Velmora_Simulator", "base_unit")),
        (SIMULATOR, (1, 100, 10, 5), {"bogus": 1}, UNEXPECTED.format("Velmora_Simulator", "bogus")),
        # Leftover keywords are judged in the order the call passes them.
        (SIMULATOR, (1, 100, 10, 5), {"zzz": 1, "goal": 1}, UNEXPECTED.format("Velmora_Simulator", "zzz")),
        (SIMULATOR, (1, 100, 10, 5), {"goal": 1, "zzz": 1}, MULTIPLE.format("Velmora_Simulator", "goal")),
        (Velmora.Velmora_Percentage, (1, 2, 3, 4), {}, TAKES.format("Velmora_Percentage", 5, 4)),
        (Velmora.Velmora_Optimal_Base_Unit, (), {"casino": "c"}, TAKES.format("Velmora_Optimal_Base_Unit", 6, 1)),
        (Velmora.Velmora_Strategy, tuple(range(12)), {}, TAKES.format("Velmora_Strategy", 11, 12)),
        (Velmora.Velmora_Strategy, tuple(range(10)), {"livestats": True}, TAKES.format("Velmora_Strategy", 11, 10)),
    ],
)
def test_bad_calls_raise_type_error_with_the_exact_message(function, args, kwargs, message):
    with pytest.raises(TypeError) as caught:
        function(*args, **kwargs)
    assert str(caught.value) == message


@pytest.mark.parametrize(
    "args, kwargs",
    [
        ((), {"max_loss": 0, "goal": 0, "initial_balance": 100, "base_unit": 1}),
        ((1,), {"initial_balance": 100, "max_loss": 0, "goal": 0}),
        ((1, 100, 0, 0), {}),
    ],
)
def test_parameters_bind_by_position_or_name_in_any_keyword_order(args, kwargs):
    # A goal of 0 is reached before any spin, whatever the binding.
    assert SIMULATOR(*args, **kwargs) == "yes"


def test_keyword_names_are_compared_as_strings():
    class Name(str):
        pass

    assert SIMULATOR(1, 100, 0, **{Name("max_loss"): 0}) == "yes"
