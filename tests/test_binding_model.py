"""Random argument shapes against a model of the binding rules of a `def` with required
parameters: positional and keyword mixes, duplicated, missing and unknown names."""

from hypothesis import given, settings
from hypothesis import strategies as st

import Velmora

PARAMETERS = ["casino", "table", "currency", "initial_balance", "goal", "max_loss"]
NAME = "Velmora_Optimal_Base_Unit"


def expected_error(positional, keywords):
    """The message the binding must raise, or None when the call binds."""
    count = len(PARAMETERS)
    if len(positional) > count or (not keywords and len(positional) != count):
        return f"{NAME}() takes exactly {count} positional arguments ({len(positional)} given)"
    names = [name for name, _ in keywords]
    for index in range(len(positional), count):
        if PARAMETERS[index] not in names:
            return f"{NAME}() takes exactly {count} positional arguments ({index} given)"
    used = {names.index(parameter) for parameter in PARAMETERS[len(positional) :]}
    for position, name in enumerate(names):
        if position not in used:
            if name in PARAMETERS:
                return f"{NAME}() got multiple values for keyword argument '{name}'"
            return f"{NAME}() got an unexpected keyword argument '{name}'"
    return None


class Binding(Exception):
    """Raised by the stand-in host with the arguments the function bound."""


class Host:
    @staticmethod
    def get_base_units(casino, table, currency):
        raise Binding(casino, table, currency)


names = st.sampled_from(PARAMETERS + ["bogus", "Goal", "max_los"])
calls = st.tuples(
    st.integers(min_value=0, max_value=8),
    st.lists(names, max_size=8, unique=True),
)


@settings(max_examples=400, deadline=None)
@given(calls)
def test_binding_follows_the_model(call):
    positional_count, keyword_names = call
    positional = [f"p{i}" for i in range(positional_count)]
    keywords = [(name, f"k:{name}") for name in keyword_names]
    message = expected_error(positional, keywords)

    saved = Velmora.Kestrine
    Velmora.Kestrine = Host
    try:
        Velmora.Velmora_Optimal_Base_Unit(*positional, **dict(keywords))
    except TypeError as error:
        assert str(error) == message
    except Binding as bound:
        assert message is None
        values = positional + [dict(keywords)[p] for p in PARAMETERS[len(positional) :]]
        assert list(bound.args) == values[:3]
    else:
        raise AssertionError("the stand-in host was not reached")
    finally:
        Velmora.Kestrine = saved


def test_duplicate_keyword_from_c_is_reported_as_multiple_values():
    # Python syntax cannot repeat a keyword, but a C caller's vectorcall can; the second
    # copy has nothing left to fill.
    import ctypes

    vectorcall = ctypes.pythonapi.PyObject_Vectorcall
    vectorcall.restype = ctypes.py_object
    vectorcall.argtypes = [ctypes.py_object, ctypes.POINTER(ctypes.py_object), ctypes.c_size_t, ctypes.py_object]
    values = (ctypes.py_object * 5)(1, 100, 0, 0, 50)
    kwnames = ("goal", "goal", "max_loss")
    try:
        vectorcall(Velmora.Velmora_Simulator, values, 2, kwnames)
    except TypeError as error:
        assert str(error) == "Velmora_Simulator() got multiple values for keyword argument 'goal'"
    else:
        raise AssertionError("the duplicate keyword was accepted")
