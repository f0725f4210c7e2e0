"""The betting systems played as plain loops, each by its own rules written out afresh, and a
brute-force enumeration of every sequence of spins: what the exact solve of the systems is held to.

Nothing here uses the package's state machines. Amounts are whole units (a unit stake is 1); a
session starts at `balance`, ends at the goal when the balance reaches `balance + goal`, and at the
loss limit when the next stake is more than what is left above `balance - max_loss`. At a half-back
table a zero hands back half of an even-money stake.

Each system is one small class with `stake()` and `settle(outcome)`, the outcome "win", "miss" or
"zero" (a zero that handed half the stake back).
"""

import math
import random

WIN, MISS, ZERO = "win", "miss", "zero"
EVEN_MONEY = 18


class FlatBet:
    def __init__(self, covered=EVEN_MONEY, odds=1):
        self.covered, self.odds = covered, odds

    def stake(self):
        return 1

    def settle(self, outcome):
        pass


class MartingaleBet:
    def __init__(self, bets):
        self.bets, self.misses = bets, 0
        self.covered, self.odds = EVEN_MONEY, 1

    def stake(self):
        return 2**self.misses

    def settle(self, outcome):
        if outcome == WIN:
            self.misses = 0
        else:
            self.misses += 1
            if self.misses == self.bets:
                self.misses = 0


class ParoliBet:
    def __init__(self, wins):
        self.wins, self.run = wins, 0
        self.covered, self.odds = EVEN_MONEY, 1

    def stake(self):
        return 2**self.run

    def settle(self, outcome):
        self.run = self.run + 1 if outcome == WIN else 0
        if self.run == self.wins:
            self.run = 0


class DAlembertBet:
    def __init__(self):
        self.level = 1
        self.covered, self.odds = EVEN_MONEY, 1

    def stake(self):
        return self.level

    def settle(self, outcome):
        self.level = max(1, self.level - 1) if outcome == WIN else self.level + 1


class FibonacciBet:
    def __init__(self):
        self.sequence, self.at = [1, 1], 0
        self.covered, self.odds = EVEN_MONEY, 1

    def stake(self):
        while len(self.sequence) <= self.at:
            self.sequence.append(self.sequence[-1] + self.sequence[-2])
        return self.sequence[self.at]

    def settle(self, outcome):
        self.at = max(0, self.at - 2) if outcome == WIN else self.at + 1


class LabouchereBet:
    def __init__(self, line):
        self.first, self.line = list(line), list(line)
        self.covered, self.odds = EVEN_MONEY, 1

    def stake(self):
        return self.line[0] + self.line[-1] if len(self.line) > 1 else self.line[0]

    def settle(self, outcome):
        if outcome == WIN:
            self.line = self.line[1:-1] or list(self.first)
        elif outcome == MISS:
            self.line.append(self.stake())
        # A half-back zero is written nowhere on the line.


class OscarsGrindBet:
    def __init__(self):
        self.bet, self.up = 1, 0
        self.covered, self.odds = EVEN_MONEY, 1

    def stake(self):
        return self.bet

    def settle(self, outcome):
        if outcome == WIN:
            self.up += self.bet
            if self.up >= 1:
                self.bet, self.up = 1, 0
            else:
                self.bet = min(self.bet + 1, math.ceil(1 - self.up))
        elif outcome == MISS:
            self.up -= self.bet
        else:
            self.up -= self.bet / 2


MAKERS = {
    "flat": lambda: FlatBet(),
    "flat-dozen": lambda: FlatBet(12, 2),
    "martingale": lambda: MartingaleBet(10),
    "martingale-3": lambda: MartingaleBet(3),
    "paroli": lambda: ParoliBet(3),
    "dalembert": lambda: DAlembertBet(),
    "fibonacci": lambda: FibonacciBet(),
    "labouchere": lambda: LabouchereBet([1, 2, 3]),
    "labouchere-1-1": lambda: LabouchereBet([1, 1]),
    "oscar": lambda: OscarsGrindBet(),
}


def play_once(name, balance, goal, max_loss, *, rng, pockets=37, half_back=False):
    """One session: (final balance, "goal" or "loss limit", spins, total staked)."""
    system = MAKERS[name]()
    floor, target = balance - max_loss, balance + goal
    spins = staked = 0
    while True:
        if balance >= target:
            return balance, "goal", spins, staked
        stake = system.stake()
        if stake > balance - floor:
            return balance, "loss limit", spins, staked
        spins += 1
        staked += stake
        pocket = rng.randrange(pockets)  # pockets 0 .. covered - 1 stand for the bet's numbers
        if pocket < system.covered:
            balance += stake * system.odds
            system.settle(WIN)
        elif half_back and system.odds == 1 and pocket == pockets - 1:
            balance -= stake / 2
            system.settle(ZERO)
        else:
            balance -= stake
            system.settle(MISS)


def simulate(name, balance, goal, max_loss, runs, seed, **wheel):
    """The share of `runs` sessions reaching the goal, and the mean final balance, spins and stakes."""
    rng = random.Random(seed)
    goals = finals = spins = staked = 0.0
    for _ in range(runs):
        final, ending, played, put = play_once(name, balance, goal, max_loss, rng=rng, **wheel)
        goals += ending == "goal"
        finals += final
        spins += played
        staked += put
    return goals / runs, finals / runs, spins / runs, staked / runs


def enumerate_sessions(name, balance, goal, max_loss, depth, *, pockets=37, half_back=False):
    """Every sequence of at most `depth` spins, by brute force: the chance of each (final balance,
    ending), and the chance of the sequences still going after `depth` spins."""
    ended = {}
    going = 0.0
    floor, target = balance - max_loss, balance + goal

    def walk(system, history, balance, chance, left):
        nonlocal going
        if balance >= target:
            ended[(balance, "goal")] = ended.get((balance, "goal"), 0.0) + chance
            return
        stake = system.stake()
        if stake > balance - floor:
            ended[(balance, "loss limit")] = ended.get((balance, "loss limit"), 0.0) + chance
            return
        if left == 0:
            going += chance
            return
        win = system.covered / pockets
        outcomes = [(WIN, win, stake * system.odds)]
        if half_back and system.odds == 1:
            outcomes += [(ZERO, 1 / pockets, -stake / 2), (MISS, 1 - win - 1 / pockets, -stake)]
        else:
            outcomes.append((MISS, 1 - win, -stake))
        for outcome, p, move in outcomes:
            # Each branch replays the whole history into a fresh system: no state is shared.
            fresh = MAKERS[name]()
            for earlier in history + [outcome]:
                fresh.stake()
                fresh.settle(earlier)
            walk(fresh, history + [outcome], balance + move, chance * p, left - 1)

    walk(MAKERS[name](), [], balance, 1.0, depth)
    return ended, going
