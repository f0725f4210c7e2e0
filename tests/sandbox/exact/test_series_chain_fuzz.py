"""The compiled count of goals and banded solve of a series, called directly with mutated real
arguments: each call gives a result or a clear ValueError, TypeError or OverflowError, never a crash."""

import random

import pytest

from velmora_sandbox.exact import _series_chain as chain
from velmora_sandbox.exact.series import series_forecast


@pytest.fixture(scope="module")
def real_calls(monkeypatch_module):
    caught = {}

    def catching(name, call):
        def caught_call(*arguments):
            caught.setdefault(name, arguments)
            return call(*arguments)

        return caught_call

    monkeypatch_module.setattr(chain, "goal_counts", catching("goal_counts", chain.goal_counts))
    monkeypatch_module.setattr(chain, "solve_band", catching("solve_band", chain.solve_band))
    series_forecast(1, 100, 10, 50, chases=60, reset=False)  # the goal count
    series_forecast(1, 100, 10, 50, chases=100_000, reset=False)  # the banded rest
    monkeypatch_module.undo()
    assert set(caught) == {"goal_counts", "solve_band"}
    return caught


@pytest.fixture(scope="module")
def monkeypatch_module():
    with pytest.MonkeyPatch.context() as patch:
        yield patch


def mutated(value, draw: random.Random):
    if isinstance(value, bool):
        return not value
    if isinstance(value, int):
        return draw.choice([-1, 0, 2**62, -(2**62), 2**70, value * 1000, value + 1, value - 1])
    if isinstance(value, float):
        return draw.choice([float("nan"), float("inf"), -1.0, 0.0, 1e300])
    if isinstance(value, bytes):
        if draw.random() < 0.3:
            return value[: draw.randrange(len(value) + 1)]
        changed = bytearray(value)
        for _ in range(3):
            if changed:
                changed[draw.randrange(len(changed))] = draw.randrange(256)
        return bytes(changed)
    if isinstance(value, (list, tuple)) and value:
        items = list(value)
        if draw.random() < 0.3:
            items.pop(draw.randrange(len(items)))
        else:
            at = draw.randrange(len(items))
            items[at] = mutated(items[at], draw)
        return type(value)(items)
    return value


def test_mutated_real_calls_give_a_result_or_a_clear_error(real_calls):
    draw, outcomes = random.Random(5), {}
    for _ in range(1500):
        name = draw.choice(sorted(real_calls))
        arguments = list(real_calls[name])
        for _ in range(draw.randint(1, 3)):
            at = draw.randrange(len(arguments))
            arguments[at] = mutated(arguments[at], draw)
        try:
            getattr(chain, name)(*arguments)
            outcome = "solved"
        except (ValueError, TypeError, OverflowError) as error:
            outcome = type(error).__name__
        outcomes[outcome] = outcomes.get(outcome, 0) + 1
    assert outcomes.get("solved", 0) > 0 and outcomes.get("ValueError", 0) > 0


def test_a_kernel_list_changed_while_it_is_read_is_read_as_it_was():
    class Shrinking:
        def __index__(self):
            kernels.clear()
            return 0

    kernels = [(Shrinking(), b"\0" * 8, b"\0" * 8), (0, b"\0" * 8, b"\0" * 8)]
    try:
        chain.goal_counts(kernels, b"", 0, 0, 0, b"", False, 1e-18)
    except (ValueError, TypeError):
        pass  # refused is as good as solved: what matters is that the read stayed in bounds
    assert kernels == []  # the caller's list did change while the kernels were read
