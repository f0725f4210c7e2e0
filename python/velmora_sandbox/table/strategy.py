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


PLAYER_ADDRESS = "player@example.org"
HOST_VERSION = "velmora-sandbox"


def play_strategy(velmora, host, graph, *, number, base_unit, balance, goal, max_loss, live_stats=False) -> list:
    """One `Velmora_Strategy` chase at `host`'s table, with `graph` as its live window module;
    returns the record the strategy stored (date, casino, name, base unit, initial balance, goal,
    final balance, verdict, duration)."""
    profile = host.profile
    with hosted(velmora, host.module(), graph, host.clock):
        velmora.Velmora_Strategy(
            profile.casino,
            profile.table,
            profile.currency,
            base_unit,
            balance,
            goal,
            max_loss,
            number,
            PLAYER_ADDRESS,
            HOST_VERSION,
            bool(live_stats),
        )
    if host.record is None:
        raise RuntimeError("the strategy returned without storing its record")
    return host.record
