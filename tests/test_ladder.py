"""The chase ladder, rung by rung: the module's clicks against the tests' model of the stake
ladder, and its credits and bet sizes against the sandbox's ladder. Both are written
independently of the module on purpose; these tests tie each of them to it, so a change to
the ladder in any one place fails here, by name."""

import live_run_model
import pytest
from recording_host import SPOT_CLICKS, Host, ScriptExhausted, numbers_of_spot, passes, play

import Velmora
from velmora_sandbox.rules import LADDER

NUMBERS = range(1, 37)


def module_clicks(monkeypatch, number):
    """The spot click of every rung, steps 0 to 35, for a chase that misses all of them."""
    host = Host(script=passes(*[0] * 36)).install(monkeypatch, Velmora)
    play(Velmora, number=number)
    return [(name, arguments) for name, arguments, _ in host.calls_to(*SPOT_CLICKS)]


def model_click(step, number):
    host = Host()
    live_run_model.place_ladder_bet(host, step, number, {1: 1}, 100, 1, "casino", "table", "EUR", 100, "v7")
    return [(name, arguments[2:]) for name, arguments, _ in host.calls_to(*SPOT_CLICKS)]


@pytest.mark.parametrize("number", NUMBERS)
def test_ladder_rung_by_rung_the_module_clicks_the_spot_of_the_tests_model(monkeypatch, number):
    clicks = module_clicks(monkeypatch, number)
    assert len(clicks) == len(LADDER)
    for step, (name, arguments) in enumerate(clicks):
        assert [(name, arguments[2:])] == model_click(step, number), step


@pytest.mark.parametrize("step", range(len(LADDER)))
def test_ladder_rung_by_rung_the_module_covers_and_credits_as_the_sandbox_ladder(monkeypatch, step):
    covered, credit = LADDER[step]
    # `step` misses, a win with the lucky 7 itself, then the next bet shows the balance credited.
    host = Host(script=passes(*[0] * step, 7, 0)).install(monkeypatch, Velmora)
    with pytest.raises(ScriptExhausted):
        play(Velmora, number=7, goal=1000, max_loss=100)

    name, arguments, _ = host.calls_to(*SPOT_CLICKS)[step]
    assert len(numbers_of_spot(name, arguments)) == covered
    balances = [arguments[4] for _, arguments, _ in host.calls_to("click_at_base_unit")]
    assert balances == [100 - k for k in range(step + 1)] + [100 - (step + 1) + credit]
