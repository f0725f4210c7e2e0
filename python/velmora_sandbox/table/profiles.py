"""The tables the sandbox can seat a player at."""

import functools
from dataclasses import dataclass

from ..money import from_text, to_cents
from ..rules import DOUBLE_ZERO_POCKETS, HALF_BACK_TABLE, SINGLE_ZERO_POCKETS
from .chips import compose


@dataclass(frozen=True)
class TableProfile:
    casino: str
    table: str
    currency: str
    # Chip values and base units are written as text so that each becomes the Python number a
    # host would hand over (1 as an int, 0.5 as a float) and its cents are exact.
    chip_texts: tuple[str, ...]
    straight_up_max_text: str
    base_unit_texts: tuple[str, ...]
    # A spin cycle in table seconds: how long bets are taken, then how long the ball runs.
    betting_seconds: float = 15.0
    spin_seconds: float = 25.0
    # 37 for a single-zero wheel, 38 for a double-zero one (whose 00 the wheel draws as 37).
    pockets: int = SINGLE_ZERO_POCKETS

    @property
    def double_zero(self) -> bool:
        return self.pockets == DOUBLE_ZERO_POCKETS

    @property
    def seconds_a_spin(self) -> float:
        """Table time of one spin: its bets are placed within the betting time, then the ball runs."""
        return self.betting_seconds + self.spin_seconds

    @property
    def half_back_on_zero(self) -> bool:
        return self.table == HALF_BACK_TABLE

    @property
    def chips(self) -> tuple:
        return tuple(from_text(text) for text in self.chip_texts)

    @functools.cached_property  # asked at every chip the strategy selects
    def chip_cents(self) -> tuple[int, ...]:
        return tuple(to_cents(text) for text in self.chip_texts)

    @property
    def straight_up_max(self):
        return from_text(self.straight_up_max_text)

    @property
    def base_units(self) -> list:
        return [from_text(text) for text in self.base_unit_texts]


DEFAULT_TABLE = TableProfile(
    casino="Sandbox Casino",
    table="European Roulette",
    currency="EUR",
    chip_texts=("0.01", "0.05", "0.1", "0.5", "1", "2", "5", "25", "100", "500"),
    straight_up_max_text="200",
    base_unit_texts=("0.1", "0.2", "0.5", "1", "2", "5"),
)

FRENCH_GOLD = TableProfile(
    casino="Sandbox Casino",
    table=HALF_BACK_TABLE,
    currency="EUR",
    # Every chip is a whole number of 2 cents, so half of any stake made of them is whole cents.
    chip_texts=("0.2", "0.5", "1", "2", "5", "25", "100", "500"),
    straight_up_max_text="500",
    base_unit_texts=("0.2", "0.5", "1", "2", "5", "10"),
)


AMERICAN = TableProfile(
    casino="Sandbox Casino",
    table="American Roulette",
    currency="USD",
    chip_texts=("0.01", "0.05", "0.1", "0.5", "1", "2", "5", "25", "100", "500"),
    straight_up_max_text="200",
    base_unit_texts=("0.1", "0.2", "0.5", "1", "2", "5"),
    pockets=DOUBLE_ZERO_POCKETS,
)


@dataclass(frozen=True)
class StakeRefusal:
    """Why a table cannot take a stake: its chips cannot make it (`chips` says why), or it is above
    the straight-up maximum (`chips` is None)."""

    chips: str | None

    @property
    def above_maximum(self) -> bool:
        return self.chips is None


def stake_refusal(profile: TableProfile, base_unit) -> StakeRefusal | None:
    """The one check whether `profile`'s table can take `base_unit` as every spin's stake."""
    try:
        compose(to_cents(base_unit), profile.chip_cents)
    except ValueError as error:
        return StakeRefusal(str(error))
    if above_straight_up(profile, base_unit):
        return StakeRefusal(None)
    return None


def above_straight_up(profile: TableProfile, base_unit) -> bool:
    """Whether a chase with `base_unit` stops before its first bet at the table's limit."""
    return round(base_unit, 2) > profile.straight_up_max


PROFILES = {profile.table: profile for profile in (DEFAULT_TABLE, FRENCH_GOLD, AMERICAN)}


def find_profile(name: str | None) -> TableProfile:
    """The table of that name, whatever its case and spacing ("european roulette" too)."""
    if name is None:
        return DEFAULT_TABLE
    wanted = " ".join(name.split()).casefold()
    for table, profile in PROFILES.items():
        if table.casefold() == wanted:
            return profile
    known = ", ".join(repr(table) for table in PROFILES)
    raise ValueError(f"unknown table {name!r}; the sandbox has {known}")
