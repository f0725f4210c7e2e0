"""Standard output and error that a closed reader, a full disk or a closed descriptor cannot break:
a run goes on, and saves its files, when nobody can read what it prints.

When the other end of a pipe goes away (`velmora-sandbox play ... | head -1`), the next write
fails with BrokenPipeError; written to a full disk (`> /dev/full`) it fails with ENOSPC. From then
on every write is dropped, and the stream's descriptor is pointed at the null device, so that the
interpreter's last flush at exit finds nothing to fail on. A full standard output is then said once
on standard error, as nobody chose not to read it. A stream that was closed before the command
started (Python then has None for it) is the null device from the start.
"""

import contextlib
import os
import sys


class ForgivingStream:
    def __init__(self, stream):
        self._stream = stream if stream is not None else open(os.devnull, "w")  # noqa: SIM115
        self.closed_by_reader = False
        self.failure: OSError | None = None  # why writing failed, other than a reader gone

    def _lost(self, error: OSError | None = None) -> None:
        self.closed_by_reader = True
        self.failure = error
        with contextlib.suppress(AttributeError, OSError, ValueError):
            devnull = os.open(os.devnull, os.O_WRONLY)
            os.dup2(devnull, self._stream.fileno())
            os.close(devnull)

    def write(self, text: str) -> int:
        if not self.closed_by_reader:
            try:
                return self._stream.write(text)
            except BrokenPipeError:
                self._lost()
            except OSError as error:
                self._lost(error)
        return len(text)

    def flush(self) -> None:
        if not self.closed_by_reader:
            try:
                self._stream.flush()
            except BrokenPipeError:
                self._lost()
            except OSError as error:
                self._lost(error)

    def __getattr__(self, name):
        return getattr(self._stream, name)


@contextlib.contextmanager
def forgiving_output():
    original = sys.stdout, sys.stderr
    sys.stdout, sys.stderr = ForgivingStream(sys.stdout), ForgivingStream(sys.stderr)
    try:
        yield
    finally:
        out = sys.stdout
        out.flush()
        if out.failure is not None:
            reason = out.failure.strerror or out.failure
            print(
                f"velmora-sandbox: standard output could not be written ({reason}); the files are saved",
                file=sys.stderr,
            )
        sys.stderr.flush()
        sys.stdout, sys.stderr = original
