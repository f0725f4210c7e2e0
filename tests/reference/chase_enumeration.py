"""A chase walked spin path by spin path, as the tests' own account of what the solver must give.

The ladder is written out again here so that no test leans on the solver's own tables.
"""

import pytest

COVERED = (
    [set(range(1, 19)), set(range(1, 13))]
    + [set(range(1, 7))] * 3
    + [set(range(1, 5))] * 3
    + [{1, 2, 3}] * 3
    + [{1, 2}] * 6
    + [{1}] * 19
)
CREDIT = [2, 3] + [6] * 3 + [9] * 3 + [12] * 3 + [18] * 6 + [36] * 19


def first_wins():
    """Per step: the chance that a cycle's first win comes there, and what that win nets in units."""
    reach, wins = 1.0, []
    for step, covered in enumerate(COVERED):
        wins.append((reach * len(covered) / 37, CREDIT[step] - step - 1))
        reach *= (37 - len(covered)) / 37
    return wins, reach


def enumerate_chase(base_unit, initial_balance, goal, max_loss, cutoff, half_back=False):
    """Walks every spin path of one simulated chase, splitting the 37 pockets into those the rung
    covers and the rest; paths less likely than `cutoff` are dropped and their chance reported.
    Gives the chance of each ending, the expected spins and the chance of each final balance.
    `half_back`: the live chase at a table where a zero at step 0 hands back half a base unit,
    rounded to cents and added unrounded, and still counts as a miss."""
    initial = round(initial_balance, 2)
    balance = round(initial, 2)
    max_loss = round(max_loss, 2)
    goal = round(goal, 2)
    bet = round(base_unit, 2)
    endings = {"goal": 0.0, "loss limit": 0.0, "misses": 0.0}
    finals = {}
    spins = dropped = 0.0
    paths = [(balance, 0, 1.0, 0)]
    while paths:
        balance, step, chance, played = paths.pop()
        plays = balance - bet >= initial - max_loss and balance < initial + goal
        if step == 36 or not plays:
            ending = "goal" if balance >= initial + goal else "misses" if step == 36 else "loss limit"
            endings[ending] += chance
            finals[round(balance * 100)] = finals.get(round(balance * 100), 0.0) + chance
            spins += chance * played
            continue
        if chance < cutoff:
            dropped += chance
            continue
        balance = round(balance - base_unit, 2)
        wins = sum(1 for pocket in range(37) if pocket in COVERED[step])
        paths.append((round(balance + CREDIT[step] * base_unit, 2), 0, chance * wins / 37, played + 1))
        if half_back and step == 0:
            # Pocket 0 is one of the misses: it hands half a base unit back, unrounded.
            paths.append((balance + round(0.5 * base_unit, 2), 1, chance / 37, played + 1))
            paths.append((balance, 1, chance * (36 - wins) / 37, played + 1))
        else:
            paths.append((balance, step + 1, chance * (37 - wins) / 37, played + 1))
    return endings, spins, finals, dropped


def assert_matches_enumeration(result, enumerated):
    """`result`, an exact forecast, agrees with `enumerated`, what `enumerate_chase` found, to
    within what the enumeration dropped."""
    endings, spins, finals, dropped = enumerated
    tolerance = dropped + 1e-12
    assert result.probability == pytest.approx(endings["goal"], abs=tolerance)
    assert result.loss_limit_chance == pytest.approx(endings["loss limit"], abs=tolerance)
    assert result.misses_chance == pytest.approx(endings["misses"], abs=tolerance)
    assert result.expected_spins == pytest.approx(spins, rel=1e-9, abs=1e-12)
    assert dict(zip(result.final_cents.tolist(), result.final_chances.tolist())) == pytest.approx(
        {cents: chance for cents, chance in finals.items() if chance > 1e-15}, abs=tolerance
    )
