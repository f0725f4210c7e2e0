"""Making one stake out of a table's chips, to the cent."""

import functools

from ..money import show_cents


def compose(amount_cents: int, chip_cents: tuple[int, ...]) -> dict[int, int]:
    """The fewest chips that add up to exactly `amount_cents`, as {chip cents: count}, largest chip first.

    Raises ValueError when the chips cannot make the amount. Greedy change-making is not enough:
    with chips of 0.20 and 0.50 a stake of 0.60 is three 0.20s, which greedy would miss.
    """
    return dict(_fewest_chips(amount_cents, tuple(chip_cents)))


# Every chase of a series composes its own stake again: the answer for one amount is kept.
@functools.lru_cache(maxsize=1024, typed=True)
def _fewest_chips(amount_cents: int, chip_cents: tuple[int, ...]) -> dict[int, int]:
    if amount_cents < 0:
        raise ValueError(f"a stake cannot be negative: {show_cents(amount_cents)}")
    chips = sorted(set(chip_cents), reverse=True)
    unreachable = amount_cents + 1
    fewest = [0] + [unreachable] * amount_cents
    for cents in range(1, amount_cents + 1):
        best = unreachable
        for chip in chips:
            if chip <= cents and fewest[cents - chip] + 1 < best:
                best = fewest[cents - chip] + 1
        fewest[cents] = best
    if fewest[amount_cents] >= unreachable:
        shown = ", ".join(show_cents(chip) for chip in sorted(chips))
        raise ValueError(f"a stake of {show_cents(amount_cents)} cannot be made from the chips {shown}")

    counts: dict[int, int] = {}
    cents = amount_cents
    while cents:
        # Largest chip that still lies on a fewest-chips path.
        chip = next(c for c in chips if c <= cents and fewest[cents - c] == fewest[cents] - 1)
        counts[chip] = counts.get(chip, 0) + 1
        cents -= chip
    return {chip: counts[chip] for chip in chips if chip in counts}


def amounts_made(last_cents: int, chip_cents: tuple[int, ...]) -> bytearray:
    """made[c] is 1 for every amount c from 0 to `last_cents` cents that the chips add up to
    exactly, for all of them at once (`compose` answers for one and finds the chips too)."""
    made = bytearray(max(0, last_cents) + 1)
    made[0] = 1
    for chip in sorted(set(chip_cents)):
        # Any number of this chip on top of what the smaller ones make.
        for cents in range(chip, last_cents + 1):
            if made[cents - chip]:
                made[cents] = 1
    return made
