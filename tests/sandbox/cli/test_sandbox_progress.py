"""The plan's progress bar: drawn and wiped on a terminal, silent anywhere else."""

import io

import pytest

from velmora_sandbox.cli.progress import ProgressBar


class Terminal(io.StringIO):
    def isatty(self):
        return True


@pytest.mark.parametrize("stream, drawn", [(Terminal(), True), (io.StringIO(), False)])
def test_progress_bar_is_drawn_only_on_a_terminal_and_leaves_no_line(stream, drawn):
    bar = ProgressBar(3, stream=stream)
    bar.working("base unit 1.00: estimating")
    bar.step("base unit 1.00: estimated")
    bar.end_line()
    bar.step("base unit 2.00: larger than the goal")
    bar.close()
    text = stream.getvalue()
    assert ("base unit 1.00: estimating" in text) == drawn
    assert ("2/3" in text) == drawn
    assert (" left" in text) == drawn
    # What is left on screen after the last carriage return is blank: the bar wiped itself.
    assert text.rsplit("\r", 1)[-1].strip() == ""


def test_a_bar_of_chases_shows_how_many_go_by_a_second():
    stream = Terminal()
    bar = ProgressBar(5, stream=stream, unit="chases")
    bar.step("chase 1: Won")
    assert " chases/s]" in stream.getvalue()
    bar.close()
