"""Every base unit a table takes for a plan's amounts, solved exactly, beside the table's own."""

import math

import numpy as np

from .exact_sweep import Sweep, amount, sweep
from .tables import TableProfile


def largest_fitting(profile: TableProfile, balance, goal, max_loss) -> int:
    """The most cents a base unit may have and still be played: no larger than the goal, the
    balance or the max loss (the strategy's own size tests), nor above the straight-up maximum."""
    limit = min(goal, balance, max_loss, profile.straight_up_max)
    if not limit > 0:
        return 0
    cents = math.floor(limit * 100) + 1
    while cents > 0 and not _fits(amount(cents), profile, balance, goal, max_loss):
        cents -= 1
    return cents


def _fits(base_unit, profile: TableProfile, balance, goal, max_loss) -> bool:
    return (
        base_unit <= goal
        and base_unit <= balance
        and base_unit <= max_loss
        and round(base_unit, 2) <= profile.straight_up_max
    )


def stakes_the_table_takes(profile: TableProfile, first: int, last: int) -> list[int]:
    """The amounts from `first` to `last` cents that the table's chips add up to exactly."""
    made = np.zeros(max(0, last) + 1, dtype=bool)
    made[0] = True
    for chip in set(profile.chip_cents):
        # Any number of this chip: along each residue class, once made always made.
        for residue in range(min(chip, last + 1)):
            made[residue::chip] = np.logical_or.accumulate(made[residue::chip])
    return [cents for cents in np.flatnonzero(made).tolist() if cents >= max(1, first)]


def sweep_amounts(profile: TableProfile, balance, goal, max_loss) -> list[int]:
    """Every whole-cent base unit from the table's smallest to the largest that fits."""
    smallest = min(round(unit * 100) for unit in profile.base_units)
    return stakes_the_table_takes(profile, smallest, largest_fitting(profile, balance, goal, max_loss))


def sweep_table(profile: TableProfile, balance, goal, max_loss, *, budget=None) -> Sweep:
    return sweep(balance, goal, max_loss, sweep_amounts(profile, balance, goal, max_loss), budget=budget)
