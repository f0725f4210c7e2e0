"""Standard output and error that a closed reader cannot break: a run goes on when nobody reads
it any more.

When the other end of a pipe goes away (`velmora-sandbox play ... | head -1`), the next write
fails with BrokenPipeError. From then on every write is dropped, and the stream's descriptor is
pointed at the null device, so that the interpreter's last flush at exit finds nothing to fail on.
"""

import contextlib
import os
import sys


class ForgivingStream:
    def __init__(self, stream):
        self._stream = stream
        self.closed_by_reader = False

    def _lost(self) -> None:
        self.closed_by_reader = True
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
        return len(text)

    def flush(self) -> None:
        if not self.closed_by_reader:
            try:
                self._stream.flush()
            except BrokenPipeError:
                self._lost()

    def __getattr__(self, name):
        return getattr(self._stream, name)


@contextlib.contextmanager
def forgiving_output():
    original = sys.stdout, sys.stderr
    sys.stdout, sys.stderr = ForgivingStream(sys.stdout), ForgivingStream(sys.stderr)
    try:
        yield
    finally:
        sys.stdout.flush()
        sys.stderr.flush()
        sys.stdout, sys.stderr = original
