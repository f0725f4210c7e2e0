"""The three ways a simulated chase ends, as percentages a player can read.

An exact solve gives the chance of the goal, of the loss limit and of 36 misses in a row each from
its own sums, so in floats they add up to 1 only to within a few units of 1e-15, and a chance near
0 or 1 can land a hair outside [0, 1] (a misses chance of 100.00000000000003%). Clamped into
[0, 1] and divided by their sum they are proper shares of one whole: each in [0, 100], adding up
to 100 within rounding.
"""

import math
from dataclasses import dataclass


@dataclass(frozen=True)
class Endings:
    goal: float  # percent
    loss_limit: float
    misses: float


def ending_percentages(goal: float, loss_limit: float, misses: float) -> Endings:
    chances = [min(1.0, max(0.0, chance)) for chance in (goal, loss_limit, misses)]
    if any(math.isnan(chance) for chance in (goal, loss_limit, misses)):
        raise ValueError("an ending's chance is not a number")
    total = math.fsum(chances)
    if total > 0:
        chances = [chance / total for chance in chances]
    return Endings(*(min(100.0, 100 * chance) for chance in chances))


def forecast_endings(forecast) -> Endings:
    """The endings of an exact forecast of a chase."""
    return ending_percentages(forecast.probability, forecast.loss_limit_chance, forecast.misses_chance)
