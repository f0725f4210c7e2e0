"""The value at risk and the expected shortfall of a net result whose every outcome and its chance
are known exactly: one chase's final balance, or a series' final bankroll.

At a level a (0.95, say), the value at risk is the least loss that is not exceeded with chance at
least a; the expected shortfall is the mean loss over the worst 1 - a of the chance, the outcome at
the value at risk counted for only as much of its chance as fills that share. Both are losses, in
the table's currency: a negative one is a gain.
"""

from dataclasses import dataclass

import numpy as np


@dataclass(frozen=True)
class TailRisk:
    level: float  # 0 to 1, exclusive
    value_at_risk: float
    expected_shortfall: float


def tail_risk(net_cents: np.ndarray, chances: np.ndarray, level: float) -> TailRisk:
    """The tail risk of a net result of `net_cents` (any order) with `chances` (adding up to 1
    within rounding: they are taken as shares of their sum)."""
    if not 0 < level < 1:
        raise ValueError(f"the level must lie between 0 and 1, not {level!r}")
    losses = -np.asarray(net_cents, dtype=np.float64)
    chances = np.asarray(chances, dtype=np.float64)
    order = np.argsort(losses, kind="stable")[::-1]  # the worst first
    losses, chances = losses[order], chances[order] / chances.sum()
    tail = 1.0 - level
    worst = np.cumsum(chances)
    at = min(int(np.searchsorted(worst, tail * (1 - 1e-12))), losses.size - 1)
    value = float(losses[at]) + 0.0  # a loss of -0.0 is none
    before = worst[at - 1] if at else 0.0
    shortfall = (float(losses[:at] @ chances[:at]) + (tail - float(before)) * value) / tail
    return TailRisk(level, value / 100, shortfall / 100)
