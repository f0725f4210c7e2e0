"""Argument binding of the public functions: every parameter required, by position or name; and
what the function objects offer besides calls."""

import copy
import inspect
import pickle
import pydoc
import re
import weakref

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


class Renamed(str):
    """A keyword whose str() is not its own text."""

    def __str__(self):
        return "something else"


@pytest.mark.parametrize(
    "keyword, message",
    [
        ("bogus", UNEXPECTED.format("Velmora_Simulator", "bogus")),
        ("goal", MULTIPLE.format("Velmora_Simulator", "goal")),
    ],
)
def test_messages_name_the_keyword_by_its_own_text(keyword, message):
    with pytest.raises(TypeError) as caught:
        SIMULATOR(1, 100, 10, 5, **{Renamed(keyword): 1})
    assert str(caught.value) == message


PARAMETERS = {
    "Velmora_Strategy": [
        "casino",
        "table",
        "currency",
        "base_unit",
        "initial_balance",
        "goal",
        "max_loss",
        "number",
        "to_addr",
        "version",
        "liveStats",
    ],
    "Velmora_Simulator": ["base_unit", "initial_balance", "goal", "max_loss"],
    "Velmora_Percentage": ["base_unit", "initial_balance", "goal", "max_loss", "quiet"],
    "Velmora_Optimal_Base_Unit": ["casino", "table", "currency", "initial_balance", "goal", "max_loss"],
    "add_code_after_line": ["file_path", "code_to_add", "target_line"],
}


@pytest.mark.parametrize("name", PARAMETERS)
def test_functions_are_referenced_copied_and_pickled_as_the_interpreters_are(installer, name):
    function = getattr(installer if name == "add_code_after_line" else Velmora, name)
    reference = weakref.ref(function)
    assert reference() is function
    assert copy.copy(function) is function and copy.deepcopy(function) is function
    for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
        assert pickle.loads(pickle.dumps(function, protocol)) is function
    signature = inspect.signature(function)
    assert list(signature.parameters) == PARAMETERS[name]
    assert {p.kind for p in signature.parameters.values()} == {inspect.Parameter.POSITIONAL_OR_KEYWORD}
    assert all(p.default is inspect.Parameter.empty for p in signature.parameters.values())
    assert function.__doc__ is None


@pytest.mark.parametrize("name", PARAMETERS)
def test_tools_see_plain_functions(installer, name):
    module = installer if name == "add_code_after_line" else Velmora
    function = getattr(module, name)
    assert inspect.isroutine(function)
    assert type(function).__module__ == module.__name__

    # Found on a class or an instance it stays itself, as a builtin function does: no `self`.
    holder = type("Holder", (), {"function": function})
    assert holder.function is function and holder().function is function

    line = f"{name}({', '.join(PARAMETERS[name])})"
    assert pydoc.render_doc(function, renderer=pydoc.plaintext).splitlines()[2:] == [line]
    page = pydoc.render_doc(module, renderer=pydoc.plaintext)
    sections = dict(re.findall(r"^([A-Z]+)\n((?:    .*\n|\n)*)", page, re.MULTILINE))
    assert f"    {line}\n" in sections["FUNCTIONS"]
    assert name not in sections.get("DATA", "")
