"""The series forecast as it was before it was moved onto what carries mass: the bankroll and the
count of goals stepped chase by chase in numpy, the joint chain of bankroll and goals as a dense
rectangle with 2-D `fftconvolve`, and every band of a reset series a whole forecast of its own. The
package's forecast is held to it (and benches measure against it); only its imports differ.

The exact outcome of a series of chases: the bankroll after N chases and how many reach the goal.

Each chase starts from the balance the last one left, and the series stops once that balance could
no longer cover the max loss; or, with `reset`, every chase starts from the same balance and the
nets are carried over. One chase's final balance, less its start, has the distribution the exact
solver gives (the kernel). That kernel depends on the start only through a few thresholds (where
the loss limit and the goal fall among the balances the chase can hold), so for a base unit of
whole cents the bankroll's chain has a handful of kernels at most; a unit finer than a cent rounds
differently from every balance, and needs one solve per bankroll the series can reach.

With `reset` the chases are independent: the count of goals is binomial and the net is the N-fold
convolution of one kernel, worked out as the N-th power of its discrete Fourier transform on a
window around the mean. The window is wide enough that Bernstein's inequality puts the mass it
leaves out, and the mass the transform's wrap-around folds back, below `TAIL`; both are stated.
The transform's own rounding, about 1e-15 a chase raised to the N-th power, is not counted in
`truncated`: the chances of 100,000 chases add up to 1 within about 1e-10.

Without `reset` the bankroll is a chain absorbed below the max loss, stepped chase by chase; its
support is bounded below by the absorption and above by dropping bankrolls whose chance is below
`NEGLIGIBLE`, and the chain stops early once the chance of a series still going is below it too.
Every probability dropped is added up in `truncated`. The count of goals then needs the joint
chain of bankroll and goals, which is stepped while its work stays within `GOAL_WORK`.
"""

import math
from dataclasses import dataclass, replace

import numpy as np
from scipy.signal import fftconvolve
from scipy.stats import binom

from velmora_sandbox.exact import ExactSkipped, Forecast
from velmora_sandbox.exact.chase import Budget, Chase
from velmora_sandbox.exact.live import live_forecast
from velmora_sandbox.exact.moves import half_back, lattice_stride
from velmora_sandbox.exact.unit_balances import unit_key

TAIL = 1e-15
NEGLIGIBLE = 1e-18
SETTLED = 1e-13  # the change of the alive bankroll's shape at which it counts as settled
GOAL_WORK = 6e7  # cells of the joint chain of bankroll and goals stepped, a few seconds' work
MOST_KERNELS = 200  # distinct chase solves a series may need (a unit finer than a cent)


@dataclass(frozen=True)
class SeriesForecast:
    chases: int
    reset: bool
    start_cents: int
    bankroll_cents: np.ndarray  # every final bankroll the series can end on, ascending
    bankroll_chances: np.ndarray
    goal_chances: np.ndarray | None  # the chance of 0, 1, 2, ... chases reaching the goal
    goals_skipped: str | None  # why the count of goals was not worked out, if it was not
    cut_short: float  # chance that the bankroll could not cover the max loss before the last chase
    expected_played: float
    expected_net: float
    truncated: float  # at most this much probability is left out of the distributions
    # After each of some numbers of chases: (chases, low, high, mean) of the bankroll, the central
    # 95% interval and the mean, in the table's currency.
    bands: tuple = ()

    @property
    def expected_goals(self) -> float | None:
        if self.goal_chances is None:
            return None
        return float(np.arange(self.goal_chances.size) @ self.goal_chances)

    @property
    def distribution(self) -> tuple[np.ndarray, np.ndarray]:
        return self.bankroll_cents, self.bankroll_chances

    @property
    def above_start(self) -> float:
        return float(self.bankroll_chances[self.bankroll_cents > self.start_cents].sum())

    def bankroll_interval(self, level: float = 0.95) -> tuple[float, float]:
        """The central interval of the final bankroll holding at least `level` of its chance."""
        low, high = _central(self.bankroll_chances, level)
        return float(self.bankroll_cents[low] / 100), float(self.bankroll_cents[high] / 100)

    def goal_interval(self, level: float = 0.95) -> tuple[int, int] | None:
        if self.goal_chances is None:
            return None
        return _central(self.goal_chances, level)


def _central(chances: np.ndarray, level: float) -> tuple[int, int]:
    cumulative = np.cumsum(chances)
    total = cumulative[-1]
    tail = (1 - level) / 2 * total
    low = int(np.searchsorted(cumulative, tail, side="right"))
    high = int(np.searchsorted(cumulative, total - tail, side="left"))
    return min(low, chances.size - 1), min(high, chances.size - 1)


class _Kernels:
    """One chase's net (cents) from any start, and whether it reached the goal, with the chance
    of each; solved once per set of thresholds that decides it."""

    def __init__(self, base_unit, goal, max_loss, half_back_table: bool, budget: Budget | None):
        self.base_unit, self.goal, self.max_loss = base_unit, goal, max_loss
        self.half, self.budget = half_back_table, budget
        self.solved: dict = {}

    def key(self, chase: Chase):
        unit = chase.unit_cents
        if unit is None:
            return ("cents", chase.start_cents)
        if not self.half:
            return ("whole",) + unit_key(chase, unit)
        stride = lattice_stride(chase, True)
        handed = half_back(chase)

        def first(test, guess):
            while test(guess - 1):
                guess -= 1
            while not test(guess):
                guess += 1
            return guess

        def balance(k):
            return (chase.start_cents + k * stride) / 100

        def stakes(k):
            return balance(k) - chase.bet >= chase.floor

        def after_zero(k):
            return balance(k) + handed - chase.bet >= chase.floor

        guess = int((chase.floor + chase.bet) * 100 - chase.start_cents) // stride
        top = int(chase.target * 100 - chase.start_cents) // stride
        return (
            "half",
            stride,
            first(stakes, guess),
            first(lambda k: balance(k) >= chase.target, top),
            first(after_zero, guess - int(handed * 100) // stride),
        )

    def at(self, start) -> tuple[np.ndarray, np.ndarray, np.ndarray, Forecast]:
        chase = Chase(self.base_unit, start, self.goal, self.max_loss)
        key = self.key(chase)
        if key not in self.solved:
            if len(self.solved) >= MOST_KERNELS:
                raise ExactSkipped(
                    f"the series would need more than {MOST_KERNELS} exact chase solves (a base unit "
                    "finer than a cent rounds differently from every balance)",
                    len(self.solved),
                )
            result = live_forecast(
                self.base_unit, start, self.goal, self.max_loss, half_back_table=self.half, budget=self.budget
            )
            nets = result.final_cents - chase.start_cents
            won = result.final_cents / 100 >= chase.target
            self.solved[key] = (nets, won, result.final_chances, result)
        return self.solved[key]


def series_forecast(
    base_unit,
    balance,
    goal,
    max_loss,
    *,
    chases: int,
    reset: bool,
    half_back_table: bool = False,
    budget: Budget | None = None,
    bands_at=(),
) -> SeriesForecast:
    """The exact outcome of `chases` chases in a row as `play --chases` plays them, with the
    bankroll's band after each number of chases in `bands_at`."""
    kernels = _Kernels(base_unit, goal, max_loss, half_back_table, budget)
    start = Chase(base_unit, balance, goal, max_loss)
    if reset:
        result = _independent(kernels, start, chases)
        bands = [_band(n, *_independent(kernels, start, n).distribution) for n in sorted(set(bands_at)) if n]
        if 0 in bands_at:
            bands.insert(0, _band(0, np.array([start.start_cents]), np.array([1.0])))
        return replace(result, bands=tuple(bands))
    return _carried(kernels, start, max_loss, chases, set(bands_at))


def _band(chases: int, cents: np.ndarray, chances: np.ndarray) -> tuple:
    low, high = _central(chances, 0.95)
    mean = float(chances @ cents) / float(chances.sum()) / 100
    return (chases, float(cents[low] / 100), float(cents[high] / 100), mean)


def _independent(kernels: _Kernels, start: Chase, chases: int) -> SeriesForecast:
    nets, won, chances, result = kernels.at(start.start)
    step = int(np.gcd.reduce(np.abs(nets[nets != 0]))) if (nets != 0).any() else 1
    lowest = int(nets.min())
    kernel = np.zeros((int(nets.max()) - lowest) // step + 1)
    np.add.at(kernel, (nets - lowest) // step, chances)
    span = kernel.size - 1
    positions = np.arange(kernel.size)
    mean = float(positions @ kernel)
    spread = math.sqrt(max(0.0, float((positions - mean) ** 2 @ kernel)))
    reach = max(abs(span - mean), mean)
    # Half-width t of the window with 2 exp(-t^2 / (2 (N var + reach t / 3))) below TAIL.
    log_tail = math.log(2 / TAIL)
    variance = chases * spread * spread
    half = reach * log_tail / 3 + math.sqrt((reach * log_tail / 3) ** 2 + 2 * variance * log_tail)
    whole = chases * span + 1
    if whole <= 2 * half + 1:
        size, offset, truncated = whole, 0, 0.0
    else:
        size = int(2 * math.ceil(half)) + 2
        offset = int(round(chases * mean)) - size // 2
        truncated = 2 * TAIL
    length = 1 << max(1, (size + span - 1).bit_length())
    power = np.fft.irfft(np.fft.rfft(kernel, length) ** chases, length)
    window = np.maximum(power[(offset + np.arange(size)) % length], 0.0)
    cents = start.start_cents + chases * lowest + (offset + np.arange(size)) * step
    kept = window > 0
    p = float(chances[won].sum())
    return SeriesForecast(
        chases=chases,
        reset=True,
        start_cents=start.start_cents,
        bankroll_cents=cents[kept],
        bankroll_chances=window[kept],
        goal_chances=binom.pmf(np.arange(chases + 1), chases, p),
        goals_skipped=None,
        cut_short=0.0,
        expected_played=float(chases),
        expected_net=chases * result.expected_net,
        truncated=truncated,
    )


def _carried(kernels: _Kernels, start: Chase, max_loss, chases: int, bands_at: set) -> SeriesForecast:
    """The bankroll chain without reset, on a lattice of `step` cents from `base`."""
    nets, _, _, _ = kernels.at(start.start)
    step = int(np.gcd.reduce(np.append(np.abs(nets), start.start_cents))) or 1
    base = start.start_cents % step
    chain = _Chain(kernels, start, base, step)
    # Alive: a bankroll that covers the max loss, compared as the series compares it.
    alive_from = math.ceil((max_loss * 100 - base) / step)
    while chain.amount(alive_from - 1) >= max_loss:
        alive_from -= 1
    while chain.amount(alive_from) < max_loss:
        alive_from += 1
    low = (start.start_cents - base) // step  # the lattice index of element 0 of the arrays
    bank = np.array([1.0])
    joint = np.array([[1.0]])  # goals (from `goals_low`) x bankroll
    goals_low = 0
    ended = np.zeros(0)  # chance of a series that stopped at each bankroll from `ended_low`
    ended_low = low
    ended_goals = np.zeros(1)
    goals_skipped, work, truncated, played, alive_mass = None, 0.0, 0.0, 0.0, 1.0
    shape = None  # the last alive bankroll, scaled to 1, and its first index
    # `alive_mass`: the chance that the series still plays the chase at hand.
    bands = []
    for number in range(chases):
        if number in bands_at:
            held, held_low = _add_at(ended, ended_low, bank, low)
            kept = np.flatnonzero(held > 0)
            bands.append(_band(number, base + (held_low + kept) * step, held[kept]))
        cut = min(bank.size, max(0, alive_from - low))
        if cut:
            ended, ended_low = _add_at(ended, ended_low, bank[:cut], low)
            if joint is not None:
                ended_goals = _add_at(ended_goals, 0, joint[:, :cut].sum(axis=1), goals_low)[0]
                joint = joint[:, cut:]
            bank, low, cut = bank[cut:], low + cut, 0
        alive_mass = float(bank.sum())
        if alive_mass < NEGLIGIBLE:
            truncated += alive_mass
            bank[:] = 0.0
            if joint is not None:
                joint[:] = 0.0
            alive_mass = 0.0
            break
        if joint is None and number % 64 == 0:
            scaled = (bank / alive_mass, low)
            if shape is not None and _distance(shape, scaled) < SETTLED:
                # The alive bankroll keeps its shape and only shrinks: the chases left follow
                # as a geometric series of the next one.
                truncated += _distance(shape, scaled) * alive_mass
                bank, low, ended, ended_low, played, alive_mass = _settled(
                    chain, bank, low, cut, alive_mass, chases - number, ended, ended_low, played, alive_from
                )
                break
            shape = scaled
        played += alive_mass
        bank, joint, low, goals_low, moved = chain.advance(bank, joint, low, goals_low, cut)
        work += moved
        if joint is not None and work > GOAL_WORK:
            joint = None
            goals_skipped = (
                f"the count of goals over {chases:,} chases without reset would step more than "
                f"{GOAL_WORK:,.0f} cells of the chain of bankroll and goals"
            )
        # Bankrolls far above the start whose chance is negligible are dropped, and counted.
        top = int(np.flatnonzero(bank >= NEGLIGIBLE).max(initial=-1)) + 1
        if top < bank.size:
            truncated += float(bank[top:].sum())
            bank = bank[:top].copy()
            if joint is not None:
                joint = joint[:, :top].copy()
    final, final_low = _add_at(ended, ended_low, bank, low)
    kept = final > 0
    cents = base + (final_low + np.flatnonzero(kept)) * step
    chances = final[kept]
    if chases in bands_at:
        bands.append(_band(chases, cents, chances))
    goal_chances = None
    if joint is not None:
        goal_chances = _add_at(ended_goals, 0, joint.sum(axis=1), goals_low)[0]
    return SeriesForecast(
        chases=chases,
        reset=False,
        start_cents=start.start_cents,
        bankroll_cents=cents,
        bankroll_chances=chances,
        goal_chances=goal_chances,
        goals_skipped=goals_skipped,
        # Without a last chase to play, a series is not cut short, whatever its bankroll.
        cut_short=0.0 if chases == 0 else max(0.0, min(1.0, 1.0 - alive_mass - truncated)),
        expected_played=played,
        expected_net=float(chances @ (cents - start.start_cents)) / 100,
        truncated=truncated,
        bands=tuple(bands),
    )


def _distance(one, other) -> float:
    difference, _ = _add_at(one[0], one[1], -other[0], other[1])
    return float(np.abs(difference).sum())


def _settled(chain, bank, low, cut, mass, left, ended, ended_low, played, alive_from):
    """The `left` chases from an alive bankroll (`mass` of it) whose shape no longer changes."""
    after, _, after_low, _, _ = chain.advance(bank / mass, None, low, 0, cut)
    stop = min(after.size, max(0, alive_from - after_low))
    shrink = float(after[stop:].sum())  # the share still alive after each chase
    kept = mass * (1 - shrink ** (left - 1)) / (1 - shrink) if shrink < 1 else mass * (left - 1)
    ended, ended_low = _add_at(ended, ended_low, after[:stop] * kept, after_low)
    last = mass * shrink ** (left - 1)
    played += mass * (1 - shrink**left) / (1 - shrink) if shrink < 1 else mass * left
    return after * last, after_low, ended, ended_low, played, last


def _add_at(total: np.ndarray, total_low: int, more: np.ndarray, more_low: int):
    """`total` (from index `total_low`) with `more` (from `more_low`) added, widened to hold it."""
    low = min(total_low, more_low) if total.size else more_low
    high = max(total_low + total.size, more_low + more.size)
    out = np.zeros(high - low)
    out[total_low - low : total_low - low + total.size] += total
    out[more_low - low : more_low - low + more.size] += more
    return out, low


class _Chain:
    """One chase from every bankroll of the chain, each with the kernel of its thresholds."""

    def __init__(self, kernels: _Kernels, start: Chase, base: int, step: int):
        self.kernels, self.start, self.base, self.step = kernels, start, base, step
        self.kernel_ids: dict = {}  # kernel key -> id
        self.kernels_by_id: list = []  # id -> (lowest net in steps, chances of a miss, of a goal)
        self.ids = np.zeros(0, dtype=np.int64)  # kernel id of each lattice index from `ids_low`
        self.ids_low = 0

    def amount(self, index: int):
        cents = self.base + index * self.step
        return cents // 100 if self.start.whole and cents % 100 == 0 else cents / 100

    def kernel_ids_of(self, indices: np.ndarray) -> np.ndarray:
        """The kernel id of each lattice index of `indices` (ascending)."""
        low, high = int(indices[0]), int(indices[-1]) + 1
        if not self.ids.size:
            self.ids_low = low
        if low < self.ids_low or high > self.ids_low + self.ids.size:
            new_low = min(low, self.ids_low)
            grown = np.full(max(high, self.ids_low + self.ids.size) - new_low, -1, dtype=np.int64)
            grown[self.ids_low - new_low : self.ids_low - new_low + self.ids.size] = self.ids
            self.ids, self.ids_low = grown, new_low
        ids = self.ids[indices - self.ids_low]
        for at in np.flatnonzero(ids < 0).tolist():
            ids[at] = self.ids[indices[at] - self.ids_low] = self._solve(int(indices[at]))
        return ids

    def _solve(self, index: int) -> int:
        amount = self.amount(index)
        key = self.kernels.key(Chase(self.kernels.base_unit, amount, self.kernels.goal, self.kernels.max_loss))
        if key not in self.kernel_ids:
            nets, won, chances, _ = self.kernels.at(amount)
            if (nets % self.step).any():
                raise ExactSkipped("the chases' nets do not share one lattice of balances", 0)
            units = nets // self.step
            lowest = int(units.min())
            missed = np.zeros(int(units.max()) - lowest + 1)
            reached = np.zeros_like(missed)
            np.add.at(missed, units[~won] - lowest, chances[~won])
            np.add.at(reached, units[won] - lowest, chances[won])
            self.kernel_ids[key] = len(self.kernels_by_id)
            self.kernels_by_id.append((lowest, missed, reached))
        return self.kernel_ids[key]

    def advance(self, bank, joint, low, goals_low, cut):
        alive = np.flatnonzero(bank[cut:]) + cut
        known = self.ids_low <= low + alive[0] and low + alive[-1] < self.ids_low + self.ids.size
        if known and len(self.kernels_by_id) == 1 and (self.ids[low + alive - self.ids_low] >= 0).all():
            ids = used = np.zeros(1, dtype=np.int64)  # one kernel for every bankroll met so far
        else:
            ids = self.kernel_ids_of(low + alive)
            used = ids[:1] if ids.min() == ids.max() else np.unique(ids)
        lowest = min(self.kernels_by_id[i][0] for i in used)
        width = max(self.kernels_by_id[i][0] + self.kernels_by_id[i][1].size for i in used) - lowest
        size = bank.size + width - 1
        new_bank = np.zeros(size)
        new_joint = None if joint is None else np.zeros((joint.shape[0] + 1, size))
        moved = 0.0
        for kernel in used:
            first, missed, reached = self.kernels_by_id[kernel]
            members = alive if used.size == 1 else alive[ids == kernel]
            part = np.zeros(bank.size)
            part[members] = bank[members]
            shift = first - lowest
            new_bank[shift : shift + bank.size + missed.size - 1] += np.convolve(part, missed + reached)
            if joint is not None:
                rows = np.zeros_like(joint)
                rows[:, members] = joint[:, members]
                span = slice(shift, shift + bank.size + missed.size - 1)
                new_joint[:-1, span] += fftconvolve(rows, missed[None, :], axes=1)
                new_joint[1:, span] += fftconvolve(rows, reached[None, :], axes=1)
                moved += rows.size
        if new_joint is not None:
            # The transform leaves noise near 0; rows of negligible weight at either end go.
            np.maximum(new_joint, 0.0, out=new_joint)
            weight = new_joint.sum(axis=1)
            rows = np.flatnonzero(weight >= NEGLIGIBLE)
            if rows.size:
                new_joint = new_joint[rows[0] : rows[-1] + 1]
                goals_low += int(rows[0])
        return new_bank, new_joint, low + lowest, goals_low, moved


def band_points(chases: int) -> list[int]:
    """The numbers of chases at which a chart's band is worked out: every one for a short
    series, about 200 evenly spread for a long one."""
    if chases <= 200:
        return list(range(chases + 1))
    return sorted(set(np.linspace(0, chases, 201).round().astype(int).tolist()))
