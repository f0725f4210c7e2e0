"""What the sandbox's tests share: the strategy module, an `echo` that keeps lines, one chase
played with a few of its amounts changed, and a strategy that misreports."""

import dataclasses
import types

import pytest

from velmora_sandbox.runs.chase import play_chase
from velmora_sandbox.runs.settings import ChaseSettings
from velmora_sandbox.table.profiles import DEFAULT_TABLE
from velmora_sandbox.table.strategy import load_velmora

# The README's chase.
README_CHASE = {"number": 17, "base_unit": 1, "balance": 100, "goal": 10, "max_loss": 50}
SETTINGS = [field.name for field in dataclasses.fields(ChaseSettings)][1:]  # all but the profile


@pytest.fixture(scope="session")
def velmora():
    return load_velmora()


class Lines(list):
    """An `echo` for the sandbox that keeps the lines instead of printing them."""

    def __call__(self, line):
        self.append(line)


@pytest.fixture
def echo():
    return Lines()


@pytest.fixture
def chase(velmora, tmp_path, echo):
    """`chase(**changes)`: the README's chase played into `tmp_path` at the default table, its
    lines kept by `echo`, with any of `play_chase`'s arguments changed (`strategy` and `profile`
    among them)."""

    def play(*, strategy=None, profile=DEFAULT_TABLE, **changes):
        arguments = {**README_CHASE, "out_dir": tmp_path, "echo": echo, **changes}
        settings = ChaseSettings(profile, **{name: arguments.pop(name) for name in SETTINGS if name in arguments})
        return play_chase(strategy or velmora, settings, **arguments)

    return play


@pytest.fixture
def cheating_strategy():
    """Makes a strategy module that bets one chip on the first half and then misreports its balance."""
    return _cheating_strategy


def _cheating_strategy():
    """A strategy that bets one chip on the first half and then misreports its balance."""
    strategy = types.SimpleNamespace(Kestrine=None, Stavorn=None, time=None)

    def Velmora_Strategy(
        casino, table, currency, base_unit, initial_balance, goal, max_loss, number, to_addr, version, liveStats
    ):
        host = strategy.Kestrine
        host.can_I_bet(casino, table)
        host.click_at_base_unit(casino, table, currency, 1, initial_balance, initial_balance, version)
        host.click_on_first_half(casino, table)
        host.bet_time_closed(casino, table)
        host.can_I_bet(casino, table)
        host.result_check(casino, table, 1)
        host.save_balance([0, 1])
        host.save_balance([initial_balance, initial_balance + 5])
        host.save_data(
            [
                "16/12/2026",
                casino,
                "Velmora",
                base_unit,
                initial_balance,
                goal,
                initial_balance + 5,
                "Tied",
                host.format_time(0),
            ]
        )
        host.send_email(
            casino,
            table,
            to_addr,
            "Tied",
            currency,
            base_unit,
            initial_balance,
            initial_balance + 5,
            goal,
            "0:00:00",
            "Velmora",
            from_addr="x@example.org",
        )

    strategy.Velmora_Strategy = Velmora_Strategy
    return strategy
