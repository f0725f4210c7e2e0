"""A compiled module of scipy loaded alone, without the packages around it.

Some of scipy's packages take far longer to import than the one compiled function the exact
solvers need from them (scipy.signal brings in much of scipy.stats; scipy.sparse its array-API
layer and scipy.linalg). Such a core is loaded here from scipy's folders, found without importing
even scipy itself, under its own full name, so that a later import of its package finds it there.
"""

import importlib.machinery
import importlib.util
import os
import sys

from ..files.interrupts import held_interrupts


def load_core(name: str):
    """The module `name` (scipy.package.module), loaded alone, or None where it cannot be."""
    if name not in sys.modules:
        top, *folders, module = name.split(".")
        with held_interrupts():  # a compiled module (see files.interrupts)
            try:
                package = importlib.util.find_spec(top)  # found, not imported
                where = [os.path.join(folder, *folders) for folder in package.submodule_search_locations]
                found = importlib.machinery.PathFinder.find_spec(module, where)
                spec = importlib.util.spec_from_file_location(name, found.origin)
                loaded = importlib.util.module_from_spec(spec)
                spec.loader.exec_module(loaded)
            except (AttributeError, ImportError, OSError):
                return None
        sys.modules.setdefault(name, loaded)
    return sys.modules[name]
