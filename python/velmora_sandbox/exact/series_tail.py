"""The rest of a series without reset from a bankroll chain at some chase, in one solve instead of
chase after chase, where no band and no count of goals needs the chases in between.

The chances still alive after that chase, b, go on as the chain x = b + T^T x, with T the chance
of a chase from each alive bankroll to each other (a banded matrix: one chase moves the bankroll
by at most its kernel's width), so the expected number of times the series plays from each
bankroll is x = (I - T^T)^-1 b, and where it ends is where those plays land below the max loss.
That is the series played to its end, with no last chase; it is the forecast of the chases left
wherever the chance of a series still going after them is negligible. That chance is bounded
before the tail is taken: for theta > 1 below the reciprocal of T's spectral radius,
y = (I - theta T)^-1 1 is positive and E[theta^tau] = 1 + (theta - 1) b.y, so the chance of a
series still going after n more chases is at most E[theta^tau] / theta^n (Markov's inequality).
theta is tried upwards from 1 + 1/max(y at theta 1) (which is below the reciprocal of the
spectral radius, since T y = y - 1) while y stays positive.

Bankrolls above a top are left out; what the plays would carry above it is counted (and the top
raised until that is below `LEAK`). The banded systems are solved in compiled code
(`_series_chain.solve_band`), by elimination without pivoting: I - T^T is diagonally dominant.
"""

import numpy as np

LEAK = 1e-16  # the most the plays may carry above the top bankroll solved for
FIRST_TOP = 4096  # bankrolls above the alive ones solved for at first, doubled as the leak needs
MOST_BANKROLLS = 1 << 17
THETA_TRIES = 24


class Tail:
    """The chain's rest from `bank` (lattice index `low` first) on; None from `solve` where the
    chance still alive after `left` chases cannot be shown negligible."""

    def __init__(self, chain, alive_from: int):
        self.chain, self.alive_from = chain, alive_from

    def solve(self, bank: np.ndarray, low: int, left: int, negligible: float):
        """(ended chances, their first lattice index, expected plays, left out) or None."""
        from ._series_chain import solve_band

        first = low - self.alive_from  # the state of bank[0]; states from alive_from up
        size = first + bank.size + FIRST_TOP
        while True:
            moves = self._moves(size)
            rhs = np.zeros(size)
            rhs[first : first + bank.size] = bank
            visits = np.frombuffer(solve_band(self._visit_rows(moves, size), size, *moves.bands, rhs.tobytes()))
            ended, leak = self._landings(moves, visits, size)
            if leak < LEAK or size >= MOST_BANKROLLS:
                break
            size *= 2
        if leak >= LEAK or (visits < -negligible).any():
            return None
        alive = self._alive_bound(moves, size, rhs, left, solve_band)
        if alive is None or alive + leak >= negligible:
            return None
        chances, lowest = ended
        return np.maximum(chances, 0.0), self.alive_from + lowest, float(visits.sum()), leak + alive

    def _moves(self, size: int):
        return _Moves(self.chain, self.alive_from, size)

    @staticmethod
    def _visit_rows(moves, size: int) -> bytes:
        """I - T^T by rows: row j holds the chance of a chase from each i to j."""
        below, above = moves.bands
        rows = np.zeros((size, below + above + 1))
        rows[:, below] = 1.0
        for states, offset, chance in moves.each():
            into = states + offset
            kept = (into >= 0) & (into < size)
            rows[into[kept], below - offset] -= chance
        return rows.tobytes()

    @staticmethod
    def _play_rows(moves, size: int, theta: float) -> bytes:
        """I - theta T by rows: row i holds the chance of a chase from i to each j."""
        below, above = moves.play_bands
        rows = np.zeros((size, below + above + 1))
        rows[:, below] = 1.0
        for states, offset, chance in moves.each():
            into = states + offset
            kept = (into >= 0) & (into < size)
            rows[states[kept], below + offset] -= theta * chance
        return rows.tobytes()

    def _landings(self, moves, visits: np.ndarray, size: int):
        """((chances, first state) of where the plays land below the max loss, what they carry above)."""
        lowest = min(offset for _, offset, _ in moves.each())
        ended = np.zeros(-lowest)
        leak = 0.0
        for states, offset, chance in moves.each():
            into = states + offset
            below = into < 0
            np.add.at(ended, into[below] - lowest, visits[states[below]] * chance)
            above = into >= size
            leak += float((visits[states[above]] * chance).sum())
        return (ended, lowest), leak

    def _alive_bound(self, moves, size: int, start: np.ndarray, left: int, solve_band):
        ones = np.ones(size).tobytes()
        below, above = moves.play_bands
        try:
            plays = np.frombuffer(solve_band(self._play_rows(moves, size, 1.0), size, below, above, ones))
        except ValueError:
            return None
        if not (plays > 0).all():
            return None

        def bound(step: float) -> float | None:
            """The bound at theta = 1 + step, or None where y is not positive there."""
            theta = 1.0 + step
            try:
                y = np.frombuffer(solve_band(self._play_rows(moves, size, theta), size, below, above, ones))
            except ValueError:
                return None
            if not (np.isfinite(y).all() and (y > 0).all()):
                return None
            moment = 1.0 + step * float((start * y).sum())
            return float(np.exp(np.log(moment) - left * np.log1p(step)))

        # The bound is least a little below where y stops being positive (about 1/left below):
        # doubling finds that edge, halving closes in on it.
        feasible, best = 1.0 / float(plays.max()), None
        infeasible = None
        for _ in range(THETA_TRIES):
            step = feasible * 2 if infeasible is None else (feasible + infeasible) / 2
            found = bound(step)
            if found is None:
                infeasible = step
            else:
                feasible, best = step, found if best is None else min(best, found)
        return best


class _Moves:
    """The chance of each move of a chase from each of `size` states (alive bankrolls from
    `alive_from`), kernel by kernel: (states, offset, chance) for every offset of every kernel."""

    def __init__(self, chain, alive_from: int, size: int):
        ids = chain.kernel_ids_of(np.arange(alive_from, alive_from + size))
        self.parts = []
        for kernel in np.unique(ids).tolist():
            states = np.flatnonzero(ids == kernel)
            lowest, nets = chain.kernels_by_id[kernel][0], chain.nets_by_id[kernel]
            for at in np.flatnonzero(nets).tolist():
                self.parts.append((states, lowest + at, float(nets[at])))
        low = min(offset for _, offset, _ in self.parts)
        high = max(offset for _, offset, _ in self.parts)
        self.bands = (max(0, high), max(0, -low))  # of I - T^T: below, above the diagonal
        self.play_bands = (max(0, -low), max(0, high))  # of I - theta T

    def each(self):
        return self.parts
