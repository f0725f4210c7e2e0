"""The exact outcome of a betting system: an absorbing Markov chain over (state, balance).

From the system's first state and the starting balance, every pair the play can reach is found
once, breadth first. A pair at or above the goal, one whose next stake is more than what is left
above the loss limit, and one where the system stops, each end the play there; every other pair
places its bet, and each outcome of the spin (a win, a miss, and at a half-back table a zero that
hands half an even-money stake back) leads to another pair. How often the play passes through each
playing pair (its visits) then solves

    (I - Q^T) visits = [start],

Q the chances of moving between playing pairs; it is sparse, a few entries a row, and is factored
by scipy's sparse LU, ordered by minimum degree on its symmetric pattern and without pivoting:
every column of I - Q^T has its diagonal at least as large as the rest of it together (a play
ends with some chance), so elimination needs no pivots, and the ordering keeps the fill a
fraction of what the default column ordering leaves. Every ending's chance, and the chance of each final balance, is the visits
times the chance of ending there in one spin; the expected spins are the visits added up, the
expected stakes the visits times each pair's stake.

A system whose states do not stay finite while the balance stays between the loss limit and the
goal would never finish this search: `SystemBudget` bounds the pairs and the time, and the solve
is refused past them with the reason (`ExactSkipped`), as the other solvers refuse.
"""

import time
from collections import deque
from dataclasses import dataclass, field

import numpy as np

from ..rules import POCKETS
from .chase import ExactSkipped
from .systems import Bet, System

GOAL, LOSS_LIMIT, OTHER = 0, 1, 2
ENDINGS = ("goal", "loss limit", "other")


@dataclass(frozen=True)
class Seat:
    """Where a system plays: the amounts in cents and the wheel."""

    start: int
    floor: int  # the lowest balance a stake may leave: the start less the loss limit
    target: int  # the goal is reached at or above it
    pockets: int = POCKETS
    half_back: bool = False  # a zero hands back half of an even-money stake

    @classmethod
    def of(cls, balance_cents: int, goal_cents: int, max_loss_cents: int, **wheel) -> "Seat":
        # The player can lose no more than the balance, whatever the loss limit says.
        floor = balance_cents - min(max_loss_cents, balance_cents)
        return cls(balance_cents, floor, balance_cents + goal_cents, **wheel)


@dataclass(frozen=True)
class SystemBudget:
    pairs: int = 1_000_000  # (state, balance) pairs that play
    # The system's own states among them: the classic systems reach hundreds, a state that keeps
    # a count that never comes back (a spin counter) reaches one more at nearly every pair.
    states: int = 50_000
    seconds: float = 20.0


@dataclass(frozen=True)
class SystemOutcome:
    name: str
    goal: float  # chances, 0 to 1
    loss_limit: float
    other: float  # the system stopped of its own accord
    expected_net: float  # in the table's currency
    expected_spins: float
    expected_staked: float  # in the table's currency
    # Every final balance (cents, ascending) with the chance of ending there, once per way it ends
    # there (GOAL, LOSS_LIMIT or OTHER, in `final_endings`).
    final_cents: np.ndarray = field(repr=False)
    final_chances: np.ndarray = field(repr=False)
    final_endings: np.ndarray = field(repr=False)
    pairs: int  # (state, balance) pairs that play
    states: int  # the system's distinct states among them

    @property
    def final_balances(self) -> np.ndarray:
        return self.final_cents / 100


class _Search:
    """The pairs found so far, numbered, and where each one's spin leads."""

    def __init__(self, system: System, seat: Seat, budget: SystemBudget):
        self.system, self.seat, self.budget = system, seat, budget
        self.deadline = time.monotonic() + budget.seconds
        self.index: dict = {}
        self.queue: deque = deque()
        self.stakes: list[int] = []
        self.rows: list[int] = []  # Q's entries: from, to, chance
        self.cols: list[int] = []
        self.chances: list[float] = []
        self.ends: dict = {}  # (ending, balance) -> [(from, chance)]
        self.states: set = set()

    def node(self, state, balance: int, source: int, chance: float) -> None:
        """Records that `source` moves to (state, balance) with `chance`; a new playing pair is
        numbered and queued, an ending is noted."""
        key = (state, balance)
        found = self.index.get(key)
        if found is None:
            ending = self.ending(state, balance)
            if ending is not None:
                self.ends.setdefault((ending, balance), []).append((source, chance))
                return
            found = self.add(key)
        self.rows.append(source)
        self.cols.append(found)
        self.chances.append(chance)

    def ending(self, state, balance: int):
        """How the play ends at (state, balance), or None with its bet kept for when it plays."""
        if balance >= self.seat.target:
            return GOAL
        bet = self.system.bet(state, balance)
        if bet is None:
            return OTHER
        if not isinstance(bet, Bet) or bet.stake <= 0:
            raise ValueError(f"{self.system.name}: a bet must be a Bet of a positive stake, not {bet!r}")
        if bet.stake > balance - self.seat.floor:
            return LOSS_LIMIT
        self.pending = bet
        return None

    def add(self, key) -> int:
        number = len(self.index)
        if number >= self.budget.pairs:
            raise ExactSkipped(
                f"{self.system.name} reached more than {self.budget.pairs:,} (state, balance) pairs between the "
                "loss limit and the goal: its states do not stay finite there, or are too many to solve",
                number,
            )
        if number % 4096 == 4095 and time.monotonic() > self.deadline:
            raise ExactSkipped(
                f"exploring {self.system.name} took longer than the {self.budget.seconds:g} s allowed "
                f"({number:,} pairs found)",
                number,
            )
        self.states.add(key[0])
        if len(self.states) > self.budget.states:
            raise ExactSkipped(
                f"{self.system.name} reached more than {self.budget.states:,} states of its own between the loss "
                "limit and the goal: its states do not stay finite there, or are too many to solve",
                number,
            )
        self.index[key] = number
        self.queue.append((key, self.pending))
        return number

    def run(self, start_state) -> int | None:
        """Explores from the start; the start's number, or None when the play ends at once."""
        start = self.seat.start
        ending = self.ending(start_state, start)
        if ending is not None:
            self.ends[(ending, start)] = [(-1, 1.0)]
            return None
        self.add((start_state, start))
        system, seat = self.system, self.seat
        half_back = getattr(system, "after_half_back", None) or system.after_miss
        while self.queue:
            (state, balance), bet = self.queue.popleft()
            source = self.index[(state, balance)]
            self.stakes.append(bet.stake)
            kind, stake = bet.kind, bet.stake
            win = kind.covered / seat.pockets
            self.node(system.after_win(state), balance + stake * kind.odds, source, win)
            missed = system.after_miss(state)
            if seat.half_back and kind.even_money:
                zero = 1 / seat.pockets
                self.node(half_back(state), balance - stake // 2, source, zero)
                self.node(missed, balance - stake, source, 1 - win - zero)
            else:
                self.node(missed, balance - stake, source, 1 - win)
        return 0


def solve_system(system: System, seat: Seat, budget: SystemBudget | None = None) -> SystemOutcome:
    """The exact outcome of `system` played from `seat`'s start; raises ExactSkipped past
    `budget`, and ValueError for a bet that is not a Bet of a positive stake."""
    search = _Search(system, seat, budget or SystemBudget())
    start = search.run(system.start)
    size = len(search.index)
    if start is None:
        visits = np.zeros(0)
    else:
        from scipy.sparse import csc_matrix, identity
        from scipy.sparse.linalg import splu

        moves = csc_matrix((search.chances, (search.cols, search.rows)), shape=(size, size))
        given = np.zeros(size)
        given[start] = 1.0
        system_matrix = (identity(size, format="csc") - moves).tocsc()
        factors = splu(
            system_matrix, permc_spec="MMD_AT_PLUS_A", diag_pivot_thresh=0.0, options={"SymmetricMode": True}
        )
        visits = factors.solve(given)
    ended = np.zeros(3)
    finals = []
    for (ending, balance), sources in search.ends.items():
        chance = sum(1.0 if source < 0 else visits[source] * move for source, move in sources)
        ended[ending] += chance
        finals.append((balance, ending, chance))
    finals.sort()
    cents = np.array([balance for balance, _, _ in finals], dtype=np.int64)
    endings = np.array([ending for _, ending, _ in finals], dtype=np.int8)
    chances = np.array([chance for _, _, chance in finals], dtype=np.float64)
    # Summed over the differences from the start, so that a large balance cancels nothing.
    net = float(np.dot(chances, (cents - seat.start).astype(np.float64))) / 100
    return SystemOutcome(
        name=system.name,
        goal=float(ended[GOAL]),
        loss_limit=float(ended[LOSS_LIMIT]),
        other=float(ended[OTHER]),
        expected_net=net,
        expected_spins=float(visits.sum()),
        expected_staked=float(np.dot(visits, np.asarray(search.stakes, dtype=np.float64))) / 100,
        final_cents=cents,
        final_chances=chances,
        final_endings=endings,
        pairs=size,
        states=len(search.states),
    )
