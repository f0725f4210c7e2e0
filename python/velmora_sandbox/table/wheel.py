"""A fair roulette wheel, single-zero or double-zero, and the betting cycle around it."""

import random

from ..rules import POCKETS
from .clock import TableClock


class Wheel:
    """Draws pockets 0 to 36 (and 37 for the 00 of a double-zero wheel of 38 `pockets`) from a
    generator of its own, so that it never moves the process-wide `random` generator that the
    planning tools draw from (and a seed replays the same spins)."""

    def __init__(self, seed=None, pockets: int = POCKETS):
        self._rng = random.Random(seed)
        self._pockets = pockets
        self._bits = self._rng.getrandbits
        self._width = pockets.bit_length()

    def spin(self) -> int:
        # What randrange(pockets) draws (as many bits as the pocket count has, again until they
        # are below it), without the checks of its arguments at every spin.
        pocket = self._bits(self._width)
        while pocket >= self._pockets:
            pocket = self._bits(self._width)
        return pocket


class SpinCycle:
    """Open (bets taken), then closed (the ball runs), then the result, which opens the next round.

    The host asks rather than waits: asking whether bets are taken while the ball runs waits in
    table time until it lands and the next round opens.
    """

    OPEN, ROLLING = "open", "rolling"

    def __init__(self, wheel: Wheel, clock: TableClock, betting_seconds: float, spin_seconds: float, on_landing):
        self._wheel = wheel
        self._clock = clock
        self._betting_seconds = betting_seconds
        self._spin_seconds = spin_seconds
        self._on_landing = on_landing
        self.phase = self.OPEN
        self.round = 1
        self.last_pocket = None
        self._opened_at = clock.time()
        self._closed_at = None

    @property
    def open(self) -> bool:
        return self.phase == self.OPEN

    def can_bet(self) -> bool:
        if self.phase is self.ROLLING:
            self._land()
        return True

    def close(self) -> bool:
        if self.phase == self.OPEN:
            self._clock.advance_to(self._opened_at + self._betting_seconds)
            self._closed_at = self._clock.time()
            self.phase = self.ROLLING
        return True

    def result(self):
        if self.phase is self.ROLLING:
            self._land()
        return self.last_pocket

    def _land(self) -> None:
        clock = self._clock
        clock.advance_to(self._closed_at + self._spin_seconds)
        self.last_pocket = pocket = self._wheel.spin()
        self._on_landing(self.round, pocket)
        self.round += 1
        self.phase = self.OPEN
        self._opened_at = clock.time()
