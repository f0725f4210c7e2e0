"""A chase's course walked spin path by spin path: after how many spins it ends, and the lowest
balance it holds between spins, as the tests' own account of what the course solver must give.

It walks the paths as `chase_enumeration.enumerate_chase` does, with the ladder written out there.
"""

from chase_enumeration import COVERED, CREDIT


def enumerate_course(base_unit, initial_balance, goal, max_loss, cutoff):
    """The chance of ending after each number of spins, of each deepest dip below the start (in
    cents, 0 for none) and of each final balance (cents); paths less likely than `cutoff` are
    dropped and their chance reported."""
    initial = round(initial_balance, 2)
    max_loss = round(max_loss, 2)
    goal = round(goal, 2)
    bet = round(base_unit, 2)
    start_cents = round(initial * 100)
    spins, dips, finals = {}, {}, {}
    dropped = 0.0
    paths = [(initial, 0, 1.0, 0, initial)]
    while paths:
        balance, step, chance, played, lowest = paths.pop()
        lowest = min(lowest, balance)
        if step == 36 or not (balance - bet >= initial - max_loss and balance < initial + goal):
            spins[played] = spins.get(played, 0.0) + chance
            dip = max(0, start_cents - round(lowest * 100))
            dips[dip] = dips.get(dip, 0.0) + chance
            finals[round(balance * 100)] = finals.get(round(balance * 100), 0.0) + chance
            continue
        if chance < cutoff:
            dropped += chance
            continue
        balance = round(balance - base_unit, 2)
        wins = len(COVERED[step])
        paths.append((round(balance + CREDIT[step] * base_unit, 2), 0, chance * wins / 37, played + 1, lowest))
        paths.append((balance, step + 1, chance * (37 - wins) / 37, played + 1, lowest))
    return spins, dips, finals, dropped
