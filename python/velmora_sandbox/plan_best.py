"""The best any play could do at a plan's table, and bold play, beside the strategy's chase."""

from dataclasses import dataclass

from .best_play import (
    Lattice,
    Play,
    PlayBudget,
    PlayTooLarge,
    best_play,
    bold_play,
    count_bets,
    stake_limits,
)
from .tables import TableProfile

# The line that says what the best play's figures mean.
MEANING = "no play wins on average; this is the most often any play reaches the goal, at this expected cost"


def table_max(profile: TableProfile) -> dict:
    """The most each bet kind takes at the table. The sandbox's tables state a straight-up
    maximum only (the one limit the strategy asks the host for); any other bet is limited by
    what the player has left."""
    return {"straight up": profile.straight_up_max}


@dataclass(frozen=True)
class BestPlays:
    stake_unit: object  # the table base unit whose multiples the plays stake
    finest: bool  # whether that is the table's smallest base unit (else a finer one was too large)
    best: Play | None
    bold: Play | None
    skipped: str | None = None  # why no best play was solved


def stake_unit_for(profile: TableProfile, balance, goal, max_loss, budget: PlayBudget):
    """The table's smallest base unit, or the smallest whose best-play solve keeps to `budget`."""
    units = sorted(profile.base_units)
    for unit in units:
        lattice = Lattice.of(balance, goal, max_loss, unit, profile.half_back_on_zero)
        if lattice.target <= budget.balances:
            if count_bets(lattice, stake_limits(lattice, table_max(profile)), budget.bets) <= budget.bets:
                return unit
    return units[-1]


def best_plays(profile: TableProfile, balance, goal, max_loss, *, stake_unit=None, budget=None) -> BestPlays:
    budget = budget or PlayBudget()
    unit = stake_unit if stake_unit is not None else stake_unit_for(profile, balance, goal, max_loss, budget)
    options = dict(stake_unit=unit, table_max=table_max(profile), half_back=profile.half_back_on_zero)
    finest = unit <= min(profile.base_units)
    try:
        bold = bold_play(balance, goal, max_loss, budget=budget, **options)
    except PlayTooLarge as skipped:
        return BestPlays(unit, finest, None, None, str(skipped))
    try:
        best = best_play(balance, goal, max_loss, budget=budget, **options)
    except PlayTooLarge as skipped:
        return BestPlays(unit, finest, None, bold, str(skipped))
    return BestPlays(unit, finest, best, bold)
