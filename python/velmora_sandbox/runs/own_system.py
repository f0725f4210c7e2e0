"""A player's own betting system, read from a Python file of theirs and held to the table's rules.

The file is the player's own code on their own machine, and running it is the point: it is
imported as a module, which must define

    name = "Two-step"                  # what the comparison calls it
    start = 0                          # the first state: anything hashable
    def bet(state, balance):           # the balance as the host would hand it (an int or a float)
        return ("even money", 1.0)     # a bet kind and a stake in the table's money, or None to stop
    def after_win(state): ...          # the next state after a win
    def after_miss(state): ...         # ... and after a miss
    def after_half_back(state): ...    # optional: after a zero that hands half an even-money
                                       # stake back (without it, such a zero is a miss)

The kinds are those of the best play: even money, dozen or column, six-line, corner, street,
split, straight up. docs/example_system.py is a worked example. The sandbox stops the play at the
goal, and where the next stake is more than what is left above the loss limit; the states the
system reaches while the balance stays between the two must be finitely many.
"""

import importlib.util
from dataclasses import dataclass, field
from pathlib import Path

from ..exact.systems import KINDS, Bet
from ..money import from_cents, show_cents, to_cents
from ..table.chips import compose
from ..table.profiles import TableProfile

NAMES = ("name", "start", "bet", "after_win", "after_miss")


class SystemRefused(Exception):
    """The player's system cannot be played at this table, or cannot be read; says why."""


def load_module(path: Path):
    """The player's file as a module, or SystemRefused saying why it cannot be read."""
    path = Path(path)
    if not path.is_file():
        raise SystemRefused(f"no such file: {str(path)!r}")
    spec = importlib.util.spec_from_file_location(f"velmora_own_system_{abs(hash(path.resolve()))}", path)
    module = importlib.util.module_from_spec(spec)
    try:
        spec.loader.exec_module(module)
    except Exception as error:  # noqa: BLE001 - the player's code may fail in any way; say how
        raise SystemRefused(f"{path} failed to load: {type(error).__name__}: {error}") from None
    missing = [name for name in NAMES if not hasattr(module, name)]
    if missing:
        raise SystemRefused(f"{path} defines no {', '.join(missing)} (a system needs {', '.join(NAMES)})")
    for name in NAMES[2:]:
        if not callable(getattr(module, name)):
            raise SystemRefused(f"{path}: {name} must be a function")
    return module


@dataclass(frozen=True)
class OwnSystem:
    """The player's system as the exact solve explores it: bets in cents, every stake and state
    checked on the way (a refusal is SystemRefused, raised out of the solve)."""

    module: object
    profile: TableProfile
    # Each stake checked once: composing chips is slow beside one step of the search.
    checked: dict = field(default_factory=dict, compare=False, repr=False)

    @property
    def name(self) -> str:
        return str(self.module.name)

    @property
    def start(self):
        return _hashable(self.module.start, "start")

    def bet(self, state, balance: int):
        chosen = self._call("bet", state, from_cents(balance))
        if chosen is None:
            return None
        try:
            kind_name, stake = chosen
        except (TypeError, ValueError):
            raise SystemRefused(f"bet returned {chosen!r}, not a (kind, stake) pair or None") from None
        kind = KINDS.get(kind_name)
        if kind is None:
            raise SystemRefused(f"bet returned the kind {kind_name!r}; the kinds are {', '.join(map(repr, KINDS))}")
        known = self.checked.get((kind_name, stake))
        if known is None:
            known = self.checked[(kind_name, stake)] = Bet(kind, self._checked(kind, stake))
        return known

    def _checked(self, kind, stake) -> int:
        cents = self._stake_cents(stake)
        most = to_cents(self.profile.straight_up_max)
        if kind.name == "straight up" and cents > most:
            raise SystemRefused(
                f"the stake {show_cents(cents)} straight up is above the table's straight-up maximum of "
                f"{show_cents(most)}"
            )
        return cents

    def _stake_cents(self, stake) -> int:
        table = self.profile.table
        try:
            cents = to_cents(stake)
        except (TypeError, ValueError) as error:
            raise SystemRefused(f"the stake {stake!r} is not one the table {table!r} takes: {error}") from None
        if cents <= 0:
            raise SystemRefused(f"the stake {stake!r} is not one the table {table!r} takes: it must be more than 0")
        try:
            compose(cents, self.profile.chip_cents)
        except ValueError as error:
            raise SystemRefused(
                f"the stake {show_cents(cents)} is not one the table {table!r} takes: {error}"
            ) from None
        return cents

    def after_win(self, state):
        return _hashable(self._call("after_win", state), "after_win")

    def after_miss(self, state):
        return _hashable(self._call("after_miss", state), "after_miss")

    @property
    def after_half_back(self):
        """The file's own `after_half_back(state)`, if it has one; else the solve takes a miss."""
        if not callable(getattr(self.module, "after_half_back", None)):
            return None
        return lambda state: _hashable(self._call("after_half_back", state), "after_half_back")

    def _call(self, name: str, *arguments):
        try:
            return getattr(self.module, name)(*arguments)
        except SystemRefused:
            raise
        except Exception as error:  # noqa: BLE001 - the player's code may fail in any way; say how
            raise SystemRefused(f"{name}{arguments!r} raised {type(error).__name__}: {error}") from None


def _hashable(state, where: str):
    try:
        hash(state)
    except TypeError:
        raise SystemRefused(
            f"{where} gave the state {state!r}, which is not hashable (use a tuple, not a list)"
        ) from None
    return state


def own_system(path, profile: TableProfile) -> OwnSystem:
    return OwnSystem(load_module(path), profile)
