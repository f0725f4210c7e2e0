"""The simulated host: a table session whose services the strategy calls as the host's main module."""

import functools
import types
from typing import NamedTuple

from ..files.interrupts import SAVING_FIRST, InterruptHold
from ..files.numbered import RunFiles
from ..files.unsaved import save_or_note
from ..money import show_cents, to_cents
from . import spots
from .chips import compose
from .clock import TableClock
from .ledger import Ledger
from .mail import ResultNews, ladder_out_mail, result_mail, write_mail
from .profiles import TableProfile
from .records import append_record, write_lists
from .wheel import SpinCycle, Wheel

HOST_OPERATIONS = (
    "max_bets",
    "find_best_combination",
    "is_light",
    "mute",
    "speak_message",
    "can_I_bet",
    "bet_time_closed",
    "result_check",
    "click_at_base_unit",
    "click_on_first_half",
    "click_on_second_half",
    "click_on_twelve",
    "click_on_six",
    "click_on_square",
    "click_on_triple",
    "click_on_cheval",
    "click_on_number",
    "get_base_units",
    "format_time",
    "save_balance",
    "save_data",
    "send_email",
    "send_special_email",
)

# Wide enough for a stake at any table's maximum and a balance in the millions.
SPIN_HEADER = f"{'spin':>4}  {'pocket':>6}  {'bet placed':<24} {'stake':>10} {'paid':>10} {'balance':>16}"
DEFAULT_MESSAGE = "The table light is on: the chase waits until it goes off."


class _TableAmounts(NamedTuple):
    """A profile's amounts as a host hands them over, read from their text once per table."""

    chip_of_cents: dict  # chip cents -> the chip's value
    chip_cents: frozenset
    base_units: tuple
    straight_up_max: object


@functools.lru_cache(maxsize=64)
def _table_amounts(profile: TableProfile) -> _TableAmounts:
    return _TableAmounts(
        dict(zip(profile.chip_cents, profile.chips)),
        frozenset(profile.chip_cents),
        tuple(profile.base_units),
        profile.straight_up_max,
    )


def format_duration(seconds) -> str:
    seconds = int(seconds)
    hours, rest = divmod(seconds, 3600)
    minutes, seconds = divmod(rest, 60)
    return f"{hours}:{minutes:02d}:{seconds:02d}"


class SandboxHost:
    """One player at one sandbox table for one run.

    `bankroll` is the player's balance when they sit down: the table reports its own balance as
    the bankroll plus whatever its ledger has paid out on balance.
    """

    def __init__(
        self,
        profile: TableProfile,
        *,
        bankroll=0,
        seed=None,
        out_dir=None,
        echo=print,
        base_units=None,
        light_checks: int = 0,
        message: str = DEFAULT_MESSAGE,
        clock: TableClock | None = None,
        files: RunFiles | None = None,
        mail_footer=(),
        before_record=None,
    ):
        self.profile = profile
        self._amounts = _table_amounts(profile)
        # The seat every call names, compared at each call before anything else is done.
        self._casino, self._table = profile.casino, profile.table
        self.echo = echo
        self.clock = clock or TableClock()
        self.ledger = Ledger(half_back_on_zero=profile.half_back_on_zero)
        self.cycle = SpinCycle(
            Wheel(seed, profile.pockets), self.clock, profile.betting_seconds, profile.spin_seconds, self._landed
        )
        if files is None and out_dir is not None:
            files = RunFiles.claim(out_dir)
            files.release()  # nobody else finishes a host's own run
        self.before_record = before_record  # called once the record is known, before it is stored
        self.files = files
        self.mail_footer = tuple(mail_footer)
        self.bankroll_cents = to_cents(bankroll)
        self.base_units = list(base_units) if base_units is not None else list(self._amounts.base_units)
        self.light_checks_left = light_checks
        self.message = message
        self.selected_chip = None
        self.saved_lists: list[list] = []
        self.spin_list: list[dict] = []  # every spin as its line shows it
        # Ctrl-C is held from the first file the strategy stores until whoever runs the chase
        # has written the rest of the run's files and releases it, so that a Ctrl-C finds the
        # run's files all written or none of them.
        self.storing = InterruptHold(SAVING_FIRST)
        self.record = None
        self.record_row = None
        self.mail_path = None
        # Files the host could not write. The strategy is not told: a real host's records and
        # mail are its own business, and the chase's result must not be lost over one file.
        self.unsaved: list[str] = []
        # The first spin before which the strategy's balance and the table's differed.
        self.first_divergence = None

    @property
    def balance_cents(self) -> int:
        return self.bankroll_cents + self.ledger.net

    def module(self) -> types.ModuleType:
        host = types.ModuleType("Kestrine", "Sandbox stand-in for the host's table services.")
        for name in HOST_OPERATIONS:
            setattr(host, name, getattr(self, name))
        return host

    # The table --------------------------------------------------------------------------------

    def _check_table(self, casino, table) -> None:
        if (casino, table) != (self.profile.casino, self.profile.table):
            raise ValueError(
                f"this sandbox host seats the player at {self.profile.casino!r}, "
                f"table {self.profile.table!r}, not {casino!r}, table {table!r}"
            )

    def max_bets(self, casino, table):
        self._check_table(casino, table)
        return [self._amounts.straight_up_max]

    def find_best_combination(self, casino, table, currency, amount, version):
        self._check_table(casino, table)
        values = self._amounts.chip_of_cents
        return {values[chip]: count for chip, count in compose(to_cents(amount), self.profile.chip_cents).items()}

    def get_base_units(self, casino, table, currency):
        self._check_table(casino, table)
        return list(self.base_units)

    def is_light(self, casino, table):
        self._check_table(casino, table)
        if self.light_checks_left > 0:
            self.light_checks_left -= 1
            self.echo("host: the table light is on")
            return True
        return False

    def mute(self, casino, table):
        self._check_table(casino, table)
        self.echo("host: table sound muted")

    def speak_message(self):
        self.echo(f"host says: {self.message}")

    # The calls of every spin check the seat inline: a call of `_check_table` each costs as much
    # as the rest of the call.

    def can_I_bet(self, casino, table):
        if casino != self._casino or table != self._table:
            self._check_table(casino, table)
        return self.cycle.can_bet()

    def bet_time_closed(self, casino, table):
        if casino != self._casino or table != self._table:
            self._check_table(casino, table)
        return self.cycle.close()

    def result_check(self, casino, table, count):
        if casino != self._casino or table != self._table:
            self._check_table(casino, table)
        if count != 1:
            raise ValueError(f"the sandbox reads one result at a time, not {count!r}")
        return self.cycle.result()

    def _landed(self, spin: int, pocket: int) -> None:
        settlement = self.ledger.settle(pocket)
        bet = " + ".join(spot.name for spot, _ in settlement.bets) or "no bet"
        stake = show_cents(settlement.staked, grouped=True) if settlement.bets else "-"
        paid = show_cents(settlement.returned, grouped=True) if settlement.bets else "-"
        self.spin_list.append(
            {
                "spin": spin,
                "pocket": pocket,
                "bet": [spot.name for spot, _ in settlement.bets],
                "stake": settlement.staked / 100,
                "paid": settlement.returned / 100,
                "balance": self.balance_cents / 100,
            }
        )
        balance = show_cents(self.balance_cents, grouped=True)
        self.echo(f"{spin:>4}  {pocket:>6}  {bet:<24} {stake:>10} {paid:>10} {balance:>16}")

    # Chips and spots ----------------------------------------------------------------------------

    def click_at_base_unit(self, casino, table, currency, chip_value, balance, initial_balance, version):
        if casino != self._casino or table != self._table:
            self._check_table(casino, table)
        cents = to_cents(chip_value)
        if cents not in self._amounts.chip_cents:
            raise ValueError(f"table {table!r} has no chip of {chip_value!r}")
        if self.first_divergence is None:
            ledger = self.ledger
            if ledger.on_table == 0 and round(balance * 100) != self.bankroll_cents + ledger.net:
                self.first_divergence = (self.cycle.round, balance, self.balance_cents)
        self.selected_chip = cents

    def _put(self, casino, table, spot) -> None:
        if casino != self._casino or table != self._table:
            self._check_table(casino, table)
        chip = self.selected_chip
        if chip is None:
            raise RuntimeError("a spot was clicked before any chip was selected")
        if not self.cycle.open:
            raise RuntimeError(f"bets are closed for spin {self.cycle.round}: {spot.name} refused")
        ledger = self.ledger
        if chip > self.bankroll_cents + ledger.net:
            raise RuntimeError(
                f"the table refuses a chip of {show_cents(chip, grouped=True)} on "
                f"{spot.name}: the player has {show_cents(self.balance_cents, grouped=True)} left"
            )
        ledger.place(spot, chip)

    def click_on_first_half(self, casino, table):
        self._put(casino, table, spots.half(1))

    def click_on_second_half(self, casino, table):
        self._put(casino, table, spots.half(2))

    def click_on_twelve(self, casino, table, d):
        self._put(casino, table, spots.dozen(d))

    def click_on_six(self, casino, table, k):
        self._put(casino, table, spots.six_line(k))

    def click_on_square(self, casino, table, q):
        self._put(casino, table, spots.square(q))

    def click_on_triple(self, casino, table, t):
        self._put(casino, table, spots.street(t))

    def click_on_cheval(self, casino, table, a, b):
        self._put(casino, table, spots.split(a, b))

    def click_on_number(self, casino, table, n):
        self._put(casino, table, spots.straight(n))

    # Records and mail -----------------------------------------------------------------------------

    def format_time(self, seconds):
        return format_duration(seconds)

    def _files(self) -> RunFiles:
        if self.files is None:
            raise RuntimeError("this sandbox host was given no output folder")
        self.storing.start()
        return self.files

    def _saving(self, what, path, write) -> bool:
        return save_or_note(self.unsaved, what, path, write)

    def save_balance(self, values):
        files = self._files()
        self.saved_lists.append(list(values))
        self._saving("balance history", files.balance, lambda: write_lists(files.balance, self.saved_lists))

    def save_data(self, row):
        files = self._files()
        self.record = list(row)
        if self.before_record is not None:
            self.before_record()

        def append():
            self.record_row = append_record(files.records, self.record)

        self._saving("record", files.records, append)

    def _send(self, kind, message):
        path = self._files().mail(kind)
        if self._saving("mail", path, lambda: write_mail(path, message)):
            self.mail_path = path

    def send_email(self, *arguments, **keywords):
        """`send_email(casino, table, to_addr, result, currency, base_unit, initial_balance,
        balance, goal, total_time, name, from_addr=None)`, as `mail.ResultNews` has them."""
        self._send("result", result_mail(ResultNews(*arguments, **keywords), self.mail_footer))

    def send_special_email(self, to_addr, currency, balance, goal, from_addr=None):
        self._send("36-misses", ladder_out_mail(to_addr, currency, balance, goal, from_addr, self.mail_footer))
