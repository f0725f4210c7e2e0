"""A Ctrl-C held back while a library loads is raised once, as soon as the hold ends."""

import os
import signal

import pytest

from velmora_sandbox.files.interrupts import InterruptHold, held_interrupts


def ctrl_c():
    os.kill(os.getpid(), signal.SIGINT)


@pytest.fixture(autouse=True)
def ctrl_c_raises():
    """Ctrl-C raises KeyboardInterrupt here as in a terminal, however the test run was started."""
    before = signal.signal(signal.SIGINT, signal.default_int_handler)
    yield
    signal.signal(signal.SIGINT, before)


def test_a_held_ctrl_c_lets_the_block_finish_and_is_raised_once_after_the_outermost_hold():
    done = []
    with pytest.raises(KeyboardInterrupt):
        with held_interrupts():
            with held_interrupts():
                ctrl_c()
                done.append("inner")
            done.append("outer")
            ctrl_c()
            done.append("after a second one")
    assert done == ["inner", "outer", "after a second one"]
    assert signal.getsignal(signal.SIGINT) is signal.default_int_handler


def test_an_error_in_a_held_block_gives_way_to_the_ctrl_c_that_came_first():
    with pytest.raises(KeyboardInterrupt) as raised:
        with held_interrupts():
            ctrl_c()
            raise ImportError("initialization failed")
    assert isinstance(raised.value.__context__, ImportError)


def test_a_ctrl_c_that_was_ignored_before_a_hold_is_still_ignored():
    before = signal.signal(signal.SIGINT, signal.SIG_IGN)  # as in a process started in the background
    try:
        hold = InterruptHold()
        hold.start()
        ctrl_c()
        assert hold.release() is False and signal.getsignal(signal.SIGINT) == signal.SIG_IGN
    finally:
        signal.signal(signal.SIGINT, before)
