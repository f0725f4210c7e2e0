"""Money amounts: the table keeps whole cents, the strategy keeps Python numbers rounded to two decimals."""

import functools
from decimal import Decimal, InvalidOperation


def exact_decimal(value) -> Decimal:
    """The decimal a user or the strategy means by `value`: the shortest text that reads back as it."""
    if isinstance(value, bool):
        raise TypeError("a money amount cannot be a bool")
    try:
        amount = Decimal(str(value))
    except InvalidOperation:
        raise ValueError(f"not a number: {value!r}") from None
    if not amount.is_finite():
        raise ValueError(f"not a number: {value!r}")
    if abs(amount) > 10**15:
        # Far beyond any table, and beyond what a float holds to the cent.
        raise ValueError(f"too large: {value!r}")
    return amount


def to_cents(value) -> int:
    """Whole cents of an amount with at most two decimals; anything finer has no chips on a table."""
    if type(value) is int or type(value) is float:
        return _plain_cents(value)
    return _cents(value)


# A host converts the same few chips and stakes at every spin; an int and a float of one value
# are kept apart (typed), though they give the same cents, as a bool is refused.
@functools.lru_cache(maxsize=4096, typed=True)
def _plain_cents(value) -> int:
    return _cents(value)


def _cents(value) -> int:
    cents = exact_decimal(value) * 100
    if cents != cents.to_integral_value():
        raise ValueError(f"{value!r} is not a whole number of cents")
    return int(cents)


def from_text(text: str):
    """The Python number the host would pass for `text`: an int for whole amounts, else a float."""
    amount = exact_decimal(text.strip())
    if amount == amount.to_integral_value():
        return int(amount)
    return float(text)


def from_cents(cents: int):
    """The Python number a host would pass for `cents`: an int for whole amounts, else a float."""
    return cents // 100 if cents % 100 == 0 else cents / 100


def decimals(value) -> int:
    """How many decimals `value` needs (0.125 needs 3, 1.50 needs 1)."""
    exponent = exact_decimal(value).normalize().as_tuple().exponent
    return max(0, -exponent)


def show_cents(cents: int, *, grouped: bool = False) -> str:
    """Cents as an amount with two decimals; `grouped` puts thousands separators in, for text a
    player reads (1,006,600.00) rather than text read back (an option, a CSV field)."""
    sign = "-" if cents < 0 else ""
    whole, part = divmod(abs(cents), 100)
    return f"{sign}{whole:,}.{part:02d}" if grouped else f"{sign}{whole}.{part:02d}"


def show_signed_cents(cents: int, *, grouped: bool = False) -> str:
    return ("+" if cents >= 0 else "") + show_cents(cents, grouped=grouped)


def show_amount(value, *, grouped: bool = False) -> str:
    """An amount as the player reads it: two decimals, more only when the amount has them;
    `grouped` as for `show_cents`."""
    try:
        amount = exact_decimal(value)
    except (TypeError, ValueError):
        return str(value)
    places = max(2, decimals(amount))
    return f"{amount:,.{places}f}" if grouped else f"{amount:.{places}f}"


# Two decimals of a percentage show a chance below this as 0.00%.
SHOWN_AS_ZERO = 0.00005


def show_chance(chance: float) -> str:
    """A chance from 0 to 1 as a percentage the player reads: two decimals, or, where those would
    show 0.00% for a chance that is there, its first three significant digits (6.49e-05%)."""
    if 0 < chance < SHOWN_AS_ZERO:
        return f"{100 * chance:.3g}%"
    return f"{100 * chance:.2f}%"
