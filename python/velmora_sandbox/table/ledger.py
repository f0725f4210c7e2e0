"""The table's own book of chips, in whole cents: what went down, what the wheel paid back."""

from dataclasses import dataclass, field
from typing import NamedTuple

from ..money import show_cents
from .spots import Spot


def net_cents(initial, final) -> int:
    """The strategy's result in whole cents, from its own balances."""
    return round((final - initial) * 100)


class Settlement(NamedTuple):
    """One spin's book; a tuple, made at every spin at a tenth of a frozen dataclass's cost."""

    pocket: int
    bets: tuple  # (spot, cents) in the order first placed
    staked: int
    returned: int

    @property
    def net(self) -> int:
        return self.returned - self.staked

    @property
    def hit(self) -> bool:
        """Whether the pocket is one of the numbers bet on (a half stake back on zero is a miss)."""
        return any(self.pocket in spot.numbers for spot, _ in self.bets)


_new_tuple = tuple.__new__


@dataclass
class Ledger:
    half_back_on_zero: bool = False
    staked: int = 0
    returned: int = 0
    settlements: list = field(default_factory=list)
    _open: dict = field(default_factory=dict)  # Spot -> cents on it this round

    @property
    def net(self) -> int:
        """What the table has paid the player on balance; chips still down count as staked."""
        return self.returned - self.staked

    @property
    def on_table(self) -> int:
        return sum(self._open.values())

    @property
    def misses_in_a_row(self) -> int:
        count = 0
        for settlement in reversed(self.settlements):
            if settlement.hit:
                break
            count += settlement.bets != ()
        return count

    def agrees_with(self, initial, final) -> bool:
        """Whether the table's book tells the strategy's story: every chip settled, and paid out
        on balance what the strategy's balance moved from `initial` to `final`."""
        return self.on_table == 0 and self.net == net_cents(initial, final)

    def place(self, spot: Spot, cents: int) -> None:
        if cents <= 0:
            raise ValueError(f"a chip must be worth something, not {show_cents(cents)}")
        book = self._open
        book[spot] = book.get(spot, 0) + cents
        self.staked += cents

    def settle(self, pocket: int) -> Settlement:
        returned = 0
        bets = self._open
        for spot, cents in bets.items():
            if pocket in spot.numbers:
                returned += cents * (spot.odds + 1)
            elif pocket == 0 and self.half_back_on_zero and spot.odds == 1:
                # Half of an odd number of cents is not payable; the house keeps the odd cent.
                returned += cents // 2
        # tuple.__new__ is what Settlement(...) calls, without the Python frame of its __new__.
        settlement = _new_tuple(Settlement, (pocket, tuple(bets.items()), sum(bets.values()), returned))
        self.returned += returned
        self._open = {}
        self.settlements.append(settlement)
        return settlement
