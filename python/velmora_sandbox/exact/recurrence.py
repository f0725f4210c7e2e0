"""`scipy.signal.lfilter` for the filter the lattice solve runs, without importing scipy.signal.

Importing the scipy.signal package brings in much of scipy.stats and scipy.signal's windows and
splines: 2 to 3 s on a loaded machine, more than all the rest of a plan. For a denominator of
more than one coefficient, `lfilter` hands its arrays unchanged to one function of its compiled
core, `_sigtools._linear_filter`; that core alone is loaded here, under its own name (so that a
later `import scipy.signal` finds it there), and `lfilter` itself serves wherever it cannot be.
tests/sandbox/exact/test_sandbox_exact.py holds the two to the same bits.
"""

import functools
import importlib.machinery
import importlib.util
import sys

import numpy as np

from ..files.interrupts import held_interrupts

_CORE = "scipy.signal._sigtools"


@functools.cache
def _linear_filter():
    with held_interrupts():  # a compiled module (see files.interrupts)
        return _load_linear_filter()


def _load_linear_filter():
    if _CORE not in sys.modules:
        try:
            package = importlib.util.find_spec("scipy.signal")  # found, not imported
            found = importlib.machinery.PathFinder.find_spec("_sigtools", package.submodule_search_locations)
            spec = importlib.util.spec_from_file_location(_CORE, found.origin)
            module = importlib.util.module_from_spec(spec)
            spec.loader.exec_module(module)
        except (AttributeError, ImportError, OSError):
            return None
        sys.modules.setdefault(_CORE, module)
    return getattr(sys.modules[_CORE], "_linear_filter", None)


def lfilter(b, a, x, zi):
    """`scipy.signal.lfilter(b, a, x, zi=zi)` of 1-d arrays, `a` longer than one coefficient."""
    core = _linear_filter()
    if core is None:
        with held_interrupts():
            from scipy.signal import lfilter as filtered

        return filtered(b, a, x, zi=zi)
    return core(np.atleast_1d(b), np.atleast_1d(a), np.asarray(x), -1, np.asarray(zi))
