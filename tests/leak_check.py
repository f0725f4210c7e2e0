"""The reference-leak check the tests share: a path called a few hundred times must leave the
objects passed in, the collector's object count and the allocated memory where they were."""

import gc
import sys
import tracemalloc
from decimal import Decimal

# Each path runs this many times in each of three windows, after a few calls that settle
# the interpreter's caches.
WINDOW = 100


def fresh(value):
    """An equal object made at run time, so that its reference count is its own (literals are
    shared with the code that holds them, small ints and interned strings are immortal)."""
    if isinstance(value, str):
        return "".join(list(value))
    if isinstance(value, float):
        return float(repr(value))
    if isinstance(value, Decimal):
        return Decimal(str(value))
    if isinstance(value, int):
        return int(str(value))
    raise TypeError(value)


def assert_no_leak(action, watched=(), window=WINDOW):
    """Runs `action` in three windows of `window` calls. Over the last two, the watched
    objects must gain no reference and the collector's objects must stay within a small
    bound. A leak of untracked objects (numbers, strings) shows as memory that grows in every
    window, while the interpreter's own caches and free lists grow now and then and stop:
    so the allocated memory must stay nearly flat over at least one of the two windows."""
    watched = list(watched)

    def run(times):
        for _ in range(times):
            action()
        gc.collect()
        # The attribute lookup cache keeps the names last looked up alive; emptied, it
        # leaves only what the calls themselves kept.
        sys._clear_type_cache()
        return [sys.getrefcount(o) for o in watched], len(gc.get_objects()), tracemalloc.get_traced_memory()[0]

    tracemalloc.start()
    try:
        run(3)
        counts, objects, first = run(window)
        _, _, second = run(window)
        later_counts, later_objects, third = run(window)
    finally:
        tracemalloc.stop()
    assert later_counts == counts
    assert later_objects - objects < 50
    # One leaked float or short str a call would be 24 to 50 bytes a call.
    growth = (second - first, third - second)
    assert min(growth) < 1024 + 12 * window, growth
