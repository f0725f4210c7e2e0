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
import os
import signal
import threading

# What a Ctrl-C held while files are written says at once, so that the wait is not silent.
SAVING_FIRST = "velmora-sandbox: Ctrl-C: the files are being written; stopping as soon as they are whole\n"


class InterruptHold:
    """Ctrl-C noted instead of raised from `start()` until `release()`, for a span that no single
    block of code contains; `notice`, if given, is written to standard error at the first one.
    Only the main thread receives signals; elsewhere it holds nothing."""

    def __init__(self, notice: str | None = None):
        self.noted = False
        self.previous = None
        self._holding = False
        self._notice = notice

    def _note(self, signum, frame) -> None:
        if self._notice and not self.noted:
            # Straight to the descriptor: the handler may have cut into a write of the stream.
            with contextlib.suppress(OSError):
                os.write(2, self._notice.encode())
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
