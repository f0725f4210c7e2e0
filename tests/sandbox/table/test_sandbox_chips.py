"""Stakes made of a table's chips, to the cent."""

import pytest

from velmora_sandbox.table.chips import amounts_made, compose
from velmora_sandbox.table.host import SandboxHost
from velmora_sandbox.table.profiles import DEFAULT_TABLE, FRENCH_GOLD, PROFILES


@pytest.mark.parametrize("profile", PROFILES.values(), ids=PROFILES.keys())
def test_every_stake_up_to_ten_is_exact_or_refused(profile):
    made = 0
    for cents in [*range(1, 1001), 12345, 50000]:
        try:
            counts = compose(cents, profile.chip_cents)
        except ValueError:
            continue
        made += 1
        assert sum(chip * count for chip, count in counts.items()) == cents
        assert set(counts) <= set(profile.chip_cents) and all(n > 0 for n in counts.values())
    # The default and the double-zero tables have a one-cent chip. The gold table's chips are
    # multiples of 10 cents from 0.20 up: of the multiples of 0.10 up to 10.00 all but 0.10 and
    # 0.30 can be made, and 500.00.
    assert made == (100 - 2 + 1 if profile is FRENCH_GOLD else 1002)


@pytest.mark.parametrize("profile", PROFILES.values(), ids=PROFILES.keys())
def test_the_amounts_made_at_once_are_those_made_one_by_one(profile):
    made = amounts_made(2000, profile.chip_cents)
    for cents in range(2001):
        try:
            compose(cents, profile.chip_cents)
            composed = True
        except ValueError:
            composed = False
        assert bool(made[cents]) == composed, cents


@pytest.mark.parametrize(
    "profile, cents, expected",
    [
        (FRENCH_GOLD, 60, {20: 3}),  # largest chip first would leave 0.10, which has no chip
        (FRENCH_GOLD, 90, {50: 1, 20: 2}),
        (FRENCH_GOLD, 130, {50: 1, 20: 4}),  # a 1.00 chip would strand 0.30
        (DEFAULT_TABLE, 137, {100: 1, 10: 3, 5: 1, 1: 2}),
        (DEFAULT_TABLE, 0, {}),
    ],
)
def test_fewest_chips(profile, cents, expected):
    assert compose(cents, profile.chip_cents) == expected


@pytest.mark.parametrize("cents", [10, 30, 35])
def test_stake_the_chips_cannot_make_is_refused(cents):
    with pytest.raises(ValueError, match="cannot be made from the chips 0.20, 0.50"):
        compose(cents, FRENCH_GOLD.chip_cents)


def test_host_hands_back_chip_values_as_the_table_numbers_them():
    host = SandboxHost(FRENCH_GOLD)
    plan = host.find_best_combination(FRENCH_GOLD.casino, FRENCH_GOLD.table, "EUR", 7.7, "v")
    assert plan == {5: 1, 2: 1, 0.5: 1, 0.2: 1}
    assert [type(value) for value in plan] == [int, int, float, float]
    with pytest.raises(ValueError, match="not a whole number of cents"):
        host.find_best_combination(FRENCH_GOLD.casino, FRENCH_GOLD.table, "EUR", 0.125, "v")
