"""The live chase's exact outcome at a half-back table against brute-force enumeration, the
expected-net identity with its half-back term, and the real strategy at the sandbox's table."""

import pytest
from chase_enumeration import assert_matches_enumeration, enumerate_chase

from velmora_sandbox.exact import forecast
from velmora_sandbox.exact.live import half_back_net, live_forecast
from velmora_sandbox.exact.series import series_forecast
from velmora_sandbox.runs.series import chase_seeds
from velmora_sandbox.runs.series_table import chase_player
from velmora_sandbox.runs.settings import ChaseSettings
from velmora_sandbox.table.profiles import FRENCH_GOLD


@pytest.mark.parametrize(
    "args",
    [
        (1, 3, 1, 2),
        (2, 10, 3, 5),
        (10, 20, 5, 15),  # a zero at the first step leaves just enough to stake the dozen
        (0.5, 4, 1.5, 2.5),
        (0.25, 3, 0.5, 1.5),  # half of 0.25 rounds to 0.12
        (0.125, 1.07, 0.2, 5),  # a finer unit: rounding lands late wins below their start
        (0.15, 3, 0.45, 1.2),  # half of 0.15 rounds down to 0.07
        (0.05, 1, 0.1, 0.4),  # half of 0.05 rounds up to 0.03
    ],
)
def test_live_chase_matches_enumeration(args):
    assert_matches_enumeration(
        live_forecast(*args, half_back_table=True), enumerate_chase(*args, cutoff=1e-13, half_back=True)
    )


@pytest.mark.parametrize("args", [(1, 100, 10, 50), (2, 50, 20, 30), (5, 1000, 300, 200), (10, 20, 5, 15)])
def test_expected_net_gains_a_37th_of_the_half_backs(args):
    # Every stake returns 36/37 of itself on average, and each spin at step 0 (one per cycle)
    # hands back half a unit on a zero; int amounts are never rounded.
    live = live_forecast(*args, half_back_table=True)
    assert live.expected_net == pytest.approx(half_back_net(live, args[0]), rel=1e-9)
    assert live.expected_net > forecast(*args).expected_net
    assert live.final_chances.sum() == pytest.approx(1.0, abs=1e-12)


def test_without_the_rule_the_live_chase_is_the_simulated_one():
    plain, live = forecast(0.2, 100, 10, 50), live_forecast(0.2, 100, 10, 50, half_back_table=False)
    assert (live.probability, live.expected_net) == (plain.probability, plain.expected_net)


def test_the_strategy_at_the_half_back_table_keeps_to_the_live_forecast(velmora):
    # 3000 chases of one or two spins each, each from 20: a zero at the first spin leaves
    # enough for the dozen, which the simulated chase never plays.
    amounts = {"base_unit": 10, "goal": 5, "max_loss": 15}
    play_one = chase_player(velmora, ChaseSettings(FRENCH_GOLD, 17, balance=20, seed=0, **amounts))
    count = 3000
    finals = [play_one(20, seed)[:2] for seed in chase_seeds(5, count)]
    goals = sum(verdict == "Won" for _, verdict in finals)
    net = sum(final - 20 for final, _ in finals)
    exact = series_forecast(balance=20, chases=count, reset=True, half_back_table=True, **amounts)
    low, high = exact.goal_interval()
    assert low <= goals <= high
    net_low, net_high = exact.bankroll_interval()
    assert net_low <= 20 + net <= net_high
    # The played chases tell the two tables apart where the rule matters: the dozen after a zero.
    assert any(final == 35 for final, _ in finals)
