"""`scipy.signal.lfilter` for the filter the lattice solve runs, without importing scipy.signal.

Importing the scipy.signal package brings in much of scipy.stats and scipy.signal's windows and
splines: 2 to 3 s on a loaded machine, more than all the rest of a plan. For a denominator of
more than one coefficient, `lfilter` hands its arrays unchanged to one function of its compiled
core, `_sigtools._linear_filter`; that core alone is loaded here (`scipy_cores`), and `lfilter`
itself serves wherever it cannot be. tests/sandbox/exact/test_sandbox_exact.py holds the two to
the same bits.
"""

import functools

import numpy as np

from ..files.interrupts import held_interrupts
from .scipy_cores import load_core


@functools.cache
def _linear_filter():
    return getattr(load_core("scipy.signal._sigtools"), "_linear_filter", None)


def lfilter(b, a, x, zi):
    """`scipy.signal.lfilter(b, a, x, zi=zi)` of 1-d arrays, `a` longer than one coefficient."""
    core = _linear_filter()
    if core is None:
        with held_interrupts():
            from scipy.signal import lfilter as filtered

        return filtered(b, a, x, zi=zi)
    return core(np.atleast_1d(b), np.atleast_1d(a), np.asarray(x), -1, np.asarray(zi))
