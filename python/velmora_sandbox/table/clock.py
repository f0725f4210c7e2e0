"""Table time: the strategy's pauses and the wheel's cycle move it on without really waiting."""

import time as _time


class TableClock:
    """Stands in for the `time` module inside the strategy: `sleep` advances table time at once.

    `time()` reads like wall-clock seconds: it starts at the real time and runs with the table,
    so a chase of forty spins lasts about half an hour of table time and a second of real time.
    """

    def __init__(self, start: float | None = None):
        self._now = _time.time() if start is None else float(start)

    def time(self) -> float:
        return self._now

    def sleep(self, seconds) -> None:
        if seconds < 0:
            raise ValueError("sleep length must be non-negative")
        self._now += seconds

    def advance_to(self, moment: float) -> None:
        if moment > self._now:
            self._now = moment

    def __getattr__(self, name):
        # Anything else the strategy might read from `time` behaves as usual.
        return getattr(_time, name)
