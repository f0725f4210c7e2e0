"""Loading the strategy module next to the sandbox host, and pointing it at one run's host."""

import contextlib
import importlib
import sys
import types

HOST_MODULES = ("Kestrine", "Stavorn")


def load_velmora():
    """Imports `Velmora`; the host modules it binds at load must exist first, so stand-ins go into
    sys.modules under the host's names when nothing is there yet. Every run then binds its own."""
    for name in HOST_MODULES:
        if name not in sys.modules:
            sys.modules[name] = types.ModuleType(name, "Sandbox placeholder: each sandbox run binds its own stand-in.")
    return importlib.import_module("Velmora")


@contextlib.contextmanager
def hosted(velmora, kestrine, stavorn, clock=None):
    """Makes `velmora` call this run's host, graph module and clock; puts the old ones back after."""
    bindings = {"Kestrine": kestrine, "Stavorn": stavorn}
    if clock is not None:
        bindings["time"] = clock
    saved = {name: getattr(velmora, name) for name in bindings}
    try:
        for name, value in bindings.items():
            setattr(velmora, name, value)
        yield velmora
    finally:
        for name, value in saved.items():
            setattr(velmora, name, value)
