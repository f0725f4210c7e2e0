"""The exact series forecast against direct convolution of whole series, against the real
strategy playing whole series, and its chances adding up to 1 within what it leaves out."""

import math

import pytest

from velmora_sandbox.exact.live import live_forecast
from velmora_sandbox.exact.series import series_forecast
from velmora_sandbox.runs.series import chase_seeds
from velmora_sandbox.runs.series_table import chase_player
from velmora_sandbox.runs.settings import ChaseSettings
from velmora_sandbox.table.profiles import DEFAULT_TABLE


def convolved(base_unit, balance, goal, max_loss, chases, reset, half_back_table):
    """Every series outcome, chase by chase: each chase's final balances solved from its own
    start, and a series without reset stopped once its bankroll is below the max loss."""
    series = {(balance, 0, 0): 1.0}  # (bankroll, goals, chases played) -> chance
    for _ in range(chases):
        following = {}
        for (bankroll, goals, played), chance in series.items():
            if not reset and bankroll < max_loss:
                following[(bankroll, goals, played)] = following.get((bankroll, goals, played), 0.0) + chance
                continue
            start = balance if reset else bankroll
            result = live_forecast(base_unit, start, goal, max_loss, half_back_table=half_back_table)
            for cents, share in zip(result.final_cents.tolist(), result.final_chances.tolist()):
                final = round(bankroll + (cents / 100 - start), 2)
                key = (final, goals + (cents / 100 >= start + goal), played + 1)
                following[key] = following.get(key, 0.0) + chance * share
        series = following
    return series


@pytest.mark.parametrize(
    "args, chases, reset, half",
    [
        ((5, 100, 10, 50), 3, False, False),
        ((1, 60, 10, 50), 4, False, False),  # one chase that loses can end the series
        ((5, 100, 10, 50), 3, True, False),
        ((10, 20, 5, 15), 4, False, True),  # the half-back table, each chase from the last
        ((0.5, 30, 2, 25), 2, False, False),
        ((0.125, 2, 0.25, 1), 3, False, False),  # finer than a cent: each bankroll a kernel of its own
    ],
)
def test_series_matches_direct_convolution(args, chases, reset, half):
    outcomes = convolved(*args, chases, reset, half)
    exact = series_forecast(*args, chases=chases, reset=reset, half_back_table=half)
    bankrolls, goals = {}, {}
    for (bankroll, won, _), chance in outcomes.items():
        bankrolls[round(bankroll * 100)] = bankrolls.get(round(bankroll * 100), 0.0) + chance
        goals[won] = goals.get(won, 0.0) + chance
    solved = dict(zip(exact.bankroll_cents.tolist(), exact.bankroll_chances.tolist()))
    for cents in solved.keys() | bankrolls.keys():
        assert solved.get(cents, 0.0) == pytest.approx(bankrolls.get(cents, 0.0), abs=1e-13), cents
    assert dict(enumerate(exact.goal_chances.tolist())) == pytest.approx(goals, abs=1e-13)
    played = sum(chance * count for (_, _, count), chance in outcomes.items())
    assert exact.expected_played == pytest.approx(played, rel=1e-12)
    short = sum(chance for (_, _, count), chance in outcomes.items() if count < chases)
    assert exact.cut_short == pytest.approx(short, abs=1e-13)
    mean = sum(chance * bankroll for (bankroll, _, _), chance in outcomes.items())
    assert exact.expected_net == pytest.approx(mean - args[1], abs=1e-9)


@pytest.mark.parametrize("base_unit, chases, reset", [(1, 100_000, True), (5, 1000, False)])
def test_chances_add_up_to_one_within_what_is_left_out(base_unit, chases, reset):
    exact = series_forecast(base_unit, 100, 10, 50, chases=chases, reset=reset)
    assert exact.truncated < 1e-12
    # The kernel's own rounding, about 1e-16 a chase, compounds over the chases.
    assert exact.bankroll_chances.sum() == pytest.approx(1.0, abs=exact.truncated + chases * 2e-15)
    assert exact.goal_chances is None or exact.goal_chances.sum() == pytest.approx(1.0, abs=1e-9)
    assert (exact.bankroll_chances >= 0).all()
    if not reset:
        assert 0.95 < exact.cut_short < 1 and exact.expected_played < 100


def test_whole_series_of_the_strategy_keep_to_the_forecast(velmora):
    # 150 series of 15 chases each from the balance the last one left, with the real strategy.
    amounts = {"base_unit": 5, "goal": 10, "max_loss": 50}
    play_one = chase_player(velmora, ChaseSettings(DEFAULT_TABLE, 17, balance=100, seed=0, **amounts))
    count, chases = 150, 15
    above = short = goals = 0
    for series_seed in range(count):
        bankroll, played = 100, 0
        for seed in chase_seeds(series_seed, chases):
            if bankroll < amounts["max_loss"]:
                break
            final, verdict, _, _ = play_one(bankroll, seed)
            goals += verdict == "Won"
            bankroll, played = final, played + 1
        above += bankroll > 100
        short += played < chases
    exact = series_forecast(balance=100, chases=chases, reset=False, **amounts)
    mean_goals = sum(g * p for g, p in enumerate(exact.goal_chances))
    for seen, chance in ((above, exact.above_start), (short, exact.cut_short)):
        assert abs(seen / count - chance) <= 4.5 * math.sqrt(chance * (1 - chance) / count)
    spread = math.sqrt(sum((g - mean_goals) ** 2 * p for g, p in enumerate(exact.goal_chances)))
    assert abs(goals / count - mean_goals) <= 4.5 * spread / math.sqrt(count)
