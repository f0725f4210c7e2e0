"""Ctrl-C held back where a library or a set of files cannot take it halfway.

Some compiled libraries break when KeyboardInterrupt arrives while their modules initialise:
pybind11 modules (scipy's, matplotlib's) turn it into "ImportError: initialization failed",
numpy refuses a second import in the same process, and matplotlib's font module keeps Python
objects in a C++ static that, left unconverted, is freed by the C library's exit handlers after
the interpreter is gone: a segmentation fault as the process ends. Their imports therefore run
with SIGINT noted instead of raised, and the interrupt is raised as soon as they are done.

The files of a run are held the same way from the first one the strategy stores to the last one
the run writes, so that a Ctrl-C finds them all written or none.
"""

import contextlib
import signal
import threading


class InterruptHold:
    """Ctrl-C noted instead of raised from `start()` until `release()`, for a span that no single
    block of code contains. Only the main thread receives signals; elsewhere it holds nothing."""

    def __init__(self):
        self.noted = False
        self.previous = None
        self._holding = False

    def _note(self, signum, frame) -> None:
        self.noted = True

    def start(self) -> None:
        if self._holding or threading.current_thread() is not threading.main_thread():
            return
        if signal.getsignal(signal.SIGINT) == signal.SIG_IGN:
            return  # a process started to ignore Ctrl-C (in the background) goes on ignoring it
        self.previous = signal.signal(signal.SIGINT, self._note)
        self._holding = True

    def release(self) -> bool:
        """Puts the handler from before back; whether a Ctrl-C came meanwhile."""
        if self._holding:
            signal.signal(signal.SIGINT, self.previous)
            self._holding = False
        return self.noted


def _deliver(handler) -> None:
    if callable(handler):
        handler(signal.SIGINT, None)  # the default handler raises KeyboardInterrupt
    elif handler == signal.SIG_DFL:
        raise KeyboardInterrupt
    # SIG_IGN: whoever set it wants no interrupt


@contextlib.contextmanager
def held_interrupts():
    """Runs the body with Ctrl-C noted, then raises KeyboardInterrupt if one came.

    Nested holds pass a noted interrupt outwards, so it is raised once, when the outermost hold
    ends.
    """
    hold = InterruptHold()
    hold.start()
    try:
        yield
    finally:
        if hold.release():
            _deliver(hold.previous)
