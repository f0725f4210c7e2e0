"""A progress bar on standard error for a terminal; nothing at all when stderr is not one."""

import functools
import sys


@functools.cache
def _bar_class():
    from tqdm import tqdm  # only for a terminal: the import takes tens of milliseconds

    class _Bar(tqdm):
        # tqdm's monitor is a background thread that retunes bars updated rarely; a bar that is
        # redrawn at every step has no use for it, and a command line is better off without threads.
        monitor_interval = 0

    return _Bar


class _NoBar:
    """What stands for the bar where standard error is no terminal."""

    def set_description_str(self, label, refresh=True) -> None:
        pass

    def update(self, steps) -> None:
        pass

    def clear(self) -> None:
        pass

    def close(self) -> None:
        pass


class ProgressBar:
    """`total` steps; with a `unit` ("chases"), each step is one of them and the bar shows how
    many go by a second. The time left is shown either way."""

    def __init__(self, total: int, stream=None, unit: str | None = None):
        stream = stream if stream is not None else sys.stderr
        interactive = hasattr(stream, "isatty") and stream.isatty()
        rate = ", {rate_fmt}" if unit else ""
        if not interactive:
            self._bar = _NoBar()
            return
        # leave=False: the bar is wiped when done, so no stale line stays above the results.
        self._bar = _bar_class()(
            total=max(1, total),
            file=stream,
            leave=False,
            dynamic_ncols=True,
            mininterval=0,
            unit=f" {unit}" if unit else "it",
            bar_format="{l_bar}{bar}| {n_fmt}/{total_fmt} [{elapsed}, {remaining} left" + rate + "]",
        )

    def working(self, label: str) -> None:
        self._bar.set_description_str(label)

    def step(self, label: str) -> None:
        self._bar.set_description_str(label, refresh=False)
        self._bar.update(1)

    def end_line(self) -> None:
        """Clears the bar so that someone else can print a line of their own; it comes back at the
        next step."""
        self._bar.clear()

    def close(self) -> None:
        # The bar is let go of here, while an interrupt is still handled, rather than whenever
        # the collector gets to it: its finaliser runs Python code, where a late Ctrl-C would
        # only print a traceback.
        bar, self._bar = self._bar, None
        if bar is not None:
            bar.close()
