"""A progress bar on standard error, redrawn in place on a terminal, one line a step elsewhere."""
import sys


class ProgressBar:
    def __init__(self, total: int, stream=None, width: int = 30):
        self.total = max(1, total)
        self.done = 0
        self.stream = stream if stream is not None else sys.stderr
        self.width = width
        self.inline = hasattr(self.stream, "isatty") and self.stream.isatty()

    def line(self, label: str) -> str:
        filled = self.width * self.done // self.total
        bar = "#" * filled + "-" * (self.width - filled)
        return f"[{bar}] {self.done}/{self.total} {label}"

    def show(self, label: str) -> None:
        if self.inline:
            self.stream.write("\r\x1b[K" + self.line(label))
        else:
            self.stream.write(self.line(label) + "\n")
        self.stream.flush()

    def working(self, label: str) -> None:
        """What is being done now; only a terminal, where it is overwritten, is told."""
        if self.inline:
            self.show(label)

    def end_line(self) -> None:
        """Lets someone else print a line of their own under the bar."""
        if self.inline:
            self.stream.write("\n")
            self.stream.flush()

    def step(self, label: str) -> None:
        self.done = min(self.total, self.done + 1)
        self.show(label)

    def close(self) -> None:
        if self.inline:
            self.stream.write("\n")
            self.stream.flush()
