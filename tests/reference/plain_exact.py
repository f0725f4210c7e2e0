"""The plain exact solver: the baseline that the sandbox's solver is measured and checked against.

It gives the exact chance that a simulated chase reaches its goal, and its expected number of
spins. A chase is a chain of cycles. A cycle starts at step 0 with some balance and ends at the first win
or when the chase stops. Inside a cycle the balance only falls, one stake a spin, so where the loss
limit or the 36th miss stops it depends on the starting balance alone, and a win at step s moves the
chase to a new cycle-start balance. The chance of the goal from each cycle-start balance therefore
solves a linear system over the balances that the chase can reach, and that system is almost
triangular: a win pays back at least the stakes of its cycle, so the balance after it is higher than
at the cycle's start, or the same after a win on the last rung (a loop on one balance, solved in
closed form). Balances are rounded exactly as the simulated chase rounds them, with the same Python
operations on the same number types, and with a base unit finer than a cent that rounding can make
a late win land a cent or two below the cycle's start (0.125 from 1.07 does); balances that reach
each other that way are solved together as one small dense system.

It walks the reachable balances one cycle at a time in plain Python and solves each group of
balances that reach one another as a dense system, so its cost grows with the balances and, for a
base unit finer than a cent, with the square of the largest group.
"""

import math
from dataclasses import dataclass

import numpy as np

POCKETS = 37
# Per step 0 to 35: how many pockets the bet covers (all of them holding the lucky number) and how
# many base units a win credits, the stake of that spin included.
LADDER = ((18, 2),) + ((12, 3),) + ((6, 6),) * 3 + ((4, 9),) * 3 + ((3, 12),) * 3 + ((2, 18),) * 6 + ((1, 36),) * 19


@dataclass(frozen=True)
class Forecast:
    probability: float  # of reaching the goal, 0 to 1
    expected_spins: float
    balances: int  # cycle-start balances that the chase can reach
    solved_together: int  # the most balances that lead to one another (1 when no win lands lower)


@dataclass(frozen=True)
class _Cycle:
    goal_chance: float  # that this cycle itself ends the chase at the goal
    spins: float  # expected spins played in this cycle
    wins: dict  # cycle-start balance after a win -> chance


class _Chase:
    def __init__(self, base_unit, initial_balance, goal, max_loss, pockets=POCKETS):
        self.pockets = pockets
        for name, value in (
            ("base_unit", base_unit),
            ("initial_balance", initial_balance),
            ("goal", goal),
            ("max_loss", max_loss),
        ):
            if isinstance(value, bool) or not isinstance(value, (int, float)):
                raise TypeError(f"{name} must be an int or a float, not {type(value).__name__}")
            if not math.isfinite(value):
                raise ValueError(f"{name} must be finite, not {value!r}")
        if base_unit < 0:
            raise ValueError(f"base_unit must not be negative, not {base_unit!r}")
        self.base_unit = base_unit
        initial = round(initial_balance, 2)
        self.start = round(initial, 2)
        max_loss = round(max_loss, 2)
        goal = round(goal, 2)
        self.bet = round(base_unit, 2)
        self.floor = initial - max_loss
        self.target = initial + goal

    def plays(self, balance) -> bool:
        return balance - self.bet >= self.floor and balance < self.target

    def cycle(self, start) -> _Cycle:
        if not self.plays(start):
            return _Cycle(1.0 if start >= self.target else 0.0, 0.0, {})
        reach = 1.0  # chance that the cycle is still going
        spins = 0.0
        wins: dict = {}
        balance = start
        for step, (covered, credit) in enumerate(LADDER):
            if step and not self.plays(balance):
                break
            spins += reach
            balance = round(balance - self.base_unit, 2)
            after = round(balance + credit * self.base_unit, 2)
            wins[after] = wins.get(after, 0.0) + reach * covered / self.pockets
            reach = reach * (self.pockets - covered) / self.pockets
        return _Cycle(reach if balance >= self.target else 0.0, spins, wins)


def _components(root, successors):
    """Tarjan's strongly connected components of the graph reached from `root`, iteratively; each
    component comes out after every component that it leads to."""
    index = {root: 0}
    low = {root: 0}
    stack = [root]
    on_stack = {root}
    work = [(root, iter(successors(root)))]
    while work:
        node, pending = work[-1]
        for nxt in pending:
            if nxt not in index:
                index[nxt] = low[nxt] = len(index)
                stack.append(nxt)
                on_stack.add(nxt)
                work.append((nxt, iter(successors(nxt))))
                break
            if nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        else:
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                yield component


def forecast(base_unit, initial_balance, goal, max_loss, pockets=POCKETS) -> Forecast:
    """Goal probability and expected spins of `Velmora_Simulator(base_unit, initial_balance, goal,
    max_loss)`, the simulated chase on a fair single-zero wheel (or one of `pockets`: 38 for a
    double-zero wheel, whose 00 every rung misses)."""
    chase = _Chase(base_unit, initial_balance, goal, max_loss, pockets)
    cycles: dict = {}

    def successors(balance):
        if balance not in cycles:
            cycles[balance] = chase.cycle(balance)
        return list(cycles[balance].wins)

    chance: dict = {}
    spins: dict = {}
    together = 1
    for component in _components(chase.start, successors):
        together = max(together, len(component))
        if len(component) == 1:
            balance = component[0]
            cycle = cycles[balance]
            loop = cycle.wins.get(balance, 0.0)
            onward = [(w, c) for w, c in cycle.wins.items() if w != balance]
            chance[balance] = (cycle.goal_chance + sum(c * chance[w] for w, c in onward)) / (1 - loop)
            spins[balance] = (cycle.spins + sum(c * spins[w] for w, c in onward)) / (1 - loop)
            continue
        position = {balance: i for i, balance in enumerate(component)}
        matrix = np.eye(len(component))
        known = np.zeros((len(component), 2))
        for i, balance in enumerate(component):
            cycle = cycles[balance]
            known[i] = (cycle.goal_chance, cycle.spins)
            for w, c in cycle.wins.items():
                if w in position:
                    matrix[i, position[w]] -= c
                else:
                    known[i] += (c * chance[w], c * spins[w])
        solved = np.linalg.solve(matrix, known)
        for i, balance in enumerate(component):
            chance[balance] = float(solved[i, 0])
            spins[balance] = float(solved[i, 1])
    return Forecast(chance[chase.start], spins[chase.start], len(cycles), together)
