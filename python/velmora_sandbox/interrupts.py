"""Ctrl-C held back where a library or a set of files cannot take it halfway.

Some compiled libraries break when KeyboardInterrupt arrives while their modules initialise:
pybind11 modules (scipy's, matplotlib's) turn it into "ImportError: initialization failed",
numpy refuses a second import in the same process, and matplotlib's font module keeps Python
objects in a C++ static that, left unconverted, is freed by the C library's exit handlers after
the interpreter is gone: a segmentation fault as the process ends. Their imports therefore run
with SIGINT noted instead of raised, and the interrupt is raised as soon as they are done.
"""

import contextlib
import signal
import threading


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
    ends. Only the main thread receives signals; elsewhere this is a plain block.
    """
    if threading.current_thread() is not threading.main_thread():
        yield
        return
    noted = []
    previous = signal.signal(signal.SIGINT, lambda signum, frame: noted.append(signum))
    try:
        yield
    finally:
        signal.signal(signal.SIGINT, previous)
        if noted:
            _deliver(previous)
