"""The stake unit of the best play at a plan's table: the smallest base unit, a coarser one the
budget allows, or the player's, and a unit the table cannot take."""

import pytest

from velmora_sandbox.exact.best_play import PlayBudget
from velmora_sandbox.runs.plan_best import best_plays
from velmora_sandbox.table.profiles import DEFAULT_TABLE, FRENCH_GOLD


@pytest.mark.parametrize(
    "bets, unit, finest",
    [(None, 0.1, True), (100_000, 0.2, False), (1, 5, False)],  # the last: nothing fits, the largest
)
def test_the_stake_unit_is_the_finest_the_budget_allows(bets, unit, finest):
    budget = PlayBudget() if bets is None else PlayBudget(bets=bets)
    plays = best_plays(DEFAULT_TABLE, 100, 10, 50, budget=budget)
    assert (plays.stake_unit, plays.finest, plays.asked) == (unit, finest, False)
    assert (plays.best is None) == (plays.skipped is not None) == (bets == 1)
    assert plays.bold is not None


def test_a_stake_unit_the_table_cannot_make_is_refused():
    plays = best_plays(FRENCH_GOLD, 100, 10, 50, stake_unit=0.3)
    assert plays.asked and plays.best is None and plays.bold is None
    assert plays.skipped.startswith("the table cannot take a stake unit of 0.30: a stake of 0.30 cannot be made")
