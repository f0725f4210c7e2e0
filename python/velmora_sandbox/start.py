"""The `velmora-sandbox` command's entry point. It imports nothing heavier than the signal
module, so that a Ctrl-C while the rest of the sandbox loads is answered like any other."""

import signal

from . import exit_status
from .console import say


def command() -> int:
    try:
        from .cli import main

        status = main()
    except KeyboardInterrupt:
        say("interrupted")
        status = exit_status.INTERRUPTED
    # Once `main` has answered, everything is shown and saved, so a Ctrl-C while the interpreter
    # shuts down is ignored instead of printing a traceback.
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    return status
