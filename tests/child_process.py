"""Child processes of the tests, started alike however the test run itself was started.

A shell starts a background job with SIGINT ignored, and an ignored signal stays ignored across
exec: a Python child then installs no KeyboardInterrupt handler, and a test's Ctrl-C never
reaches it. Every child started here begins with SIGINT at its default disposition, so that
Python installs its own handler as it does in a terminal. A child still running when its test
leaves the block (a timeout, a failed assertion) is killed and reaped, so no later test meets it.
"""

import subprocess
import sys
from collections.abc import Iterator, Sequence
from contextlib import contextmanager

# Sets SIGINT to its default and becomes the command; exec keeps a default disposition. A small
# interpreter in front rather than a preexec_fn, which is unsafe while other threads run.
_DEFAULT_SIGINT_THEN_EXEC = (
    "import os, signal, sys; signal.signal(signal.SIGINT, signal.SIG_DFL); os.execvp(sys.argv[1], sys.argv[1:])"
)


def with_default_sigint(command: Sequence[object]) -> list[str]:
    """`command`, run with SIGINT at its default disposition."""
    return [sys.executable, "-c", _DEFAULT_SIGINT_THEN_EXEC, *map(str, command)]


@contextmanager
def started(command: Sequence[object], **popen_arguments) -> Iterator[subprocess.Popen]:
    """`subprocess.Popen(command, **popen_arguments)` with SIGINT at its default, killed on
    leaving the block if it is still running, and always waited for."""
    with subprocess.Popen(with_default_sigint(command), **popen_arguments) as child:
        try:
            yield child
        finally:
            if child.poll() is None:
                child.kill()
