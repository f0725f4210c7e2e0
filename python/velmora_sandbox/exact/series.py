"""The exact outcome of a series of chases: the bankroll after N chases and how many reach the goal.

Each chase starts from the balance the last one left, and the series stops once that balance could
no longer cover the max loss; or, with `reset`, every chase starts from the same balance and the
nets are carried over. One chase's final balance, less its start, has the distribution the exact
solver gives (the kernel). That kernel depends on the start only through a few thresholds (where
the loss limit and the goal fall among the balances the chase can hold), so for a base unit of
whole cents the bankroll's chain has a handful of kernels at most; a unit finer than a cent rounds
differently from every balance, and needs one solve per bankroll the series can reach.

With `reset` the chases are independent: the count of goals is binomial (`binomial.py`, term by
term) and the net is the N-fold convolution of one kernel, worked out as the N-th power of its
discrete Fourier transform on a window around the mean. The window is wide enough that
Bernstein's inequality puts the mass it leaves out, and the mass the transform's wrap-around folds
back, below `TAIL`; both are stated. The transform's own rounding, about 1e-15 a chase raised to
the N-th power, is not counted in `truncated`: the chances of 100,000 chases add up to 1 within
about 1e-10. A band after n chases is that window for n alone; the kernel's transform is taken
once for each transform length the bands share.

Without `reset` the bankroll is a chain absorbed below the max loss, stepped chase by chase; its
support is bounded below by the absorption and above by dropping bankrolls whose chance is below
`NEGLIGIBLE`, and the chain stops early once the chance of a series still going is below it too.
Every probability dropped is added up in `truncated`. The count of goals then needs the joint
chain of bankroll and goals: while the bankroll chain is stepped, the joint chain's work is
estimated from it (how many counts of goals carry mass after each chase, and how wide the
bankrolls of one count are); within `GOAL_WORK` the joint chain is stepped in compiled code
(`_series_chain`) over ragged rows, each count of goals only over the bankrolls that carry mass
for it, and otherwise the count of goals is refused with that estimate before any of it is done
(the estimate counts the chases the chain may yet step, from how fast the chance still alive
falls). Once no band is left before the last chase and the count of goals is refused, the rest
of the series may be one banded solve (`series_tail.py`), taken where the chance of a series
still going after the last chase is shown to be below `NEGLIGIBLE`.
"""

import math
from dataclasses import dataclass, replace

import numpy as np

from . import ExactSkipped, Forecast
from .binomial import binomial_pmf
from .chase import Budget, Chase
from .live import live_forecast
from .moves import half_back, lattice_stride
from .series_tail import Tail
from .unit_balances import unit_key

TAIL = 1e-15
NEGLIGIBLE = 1e-18
SETTLED = 1e-13  # the change of the alive bankroll's shape at which it counts as settled
# The multiply-adds of the joint chain of bankroll and goals that its estimate may come to: the
# estimate runs two to five times what is done, so this is a few seconds' work.
GOAL_WORK = 3e10
# How far from its mean, in standard deviations, the count of goals and a count's bankrolls
# still carry mass, for the joint chain's work estimate (a normal tail there is below 1e-18).
SPREAD_REACH = 9
NEGLIGIBLE_CELL = 1e-22  # an end cell of a row of the joint chain below it is dropped
TAIL_FROM = 1024  # the fewest chases left that are worth one solve of the rest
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
        return _weighted_sum(self.goal_chances, np.arange(self.goal_chances.size))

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
        powers = _NetPowers(kernels, start)
        bands = [_band(n, *powers.window(n)[:2]) for n in sorted(set(bands_at)) if n]
        result = _independent(powers, chases)
        if 0 in bands_at:
            bands.insert(0, _band(0, np.array([start.start_cents]), np.array([1.0])))
        return replace(result, bands=tuple(bands))
    return _carried(kernels, start, max_loss, chases, set(bands_at))


def _band(chases: int, cents: np.ndarray, chances: np.ndarray) -> tuple:
    low, high = _central(chances, 0.95)
    mean = _weighted_sum(chances, cents) / float(chances.sum()) / 100
    return (chases, float(cents[low] / 100), float(cents[high] / 100), mean)


def _weighted_sum(chances: np.ndarray, values: np.ndarray) -> float:
    # Multiplied and summed pairwise rather than through `@`: a BLAS dot of one row wakes the
    # library's threads, which on a busy machine costs a hundred times the sum itself.
    return float((chances * values).sum())


class _NetPowers:
    """The net of any number of independent chases from one start, each the same kernel."""

    def __init__(self, kernels: _Kernels, start: Chase):
        nets, won, chances, self.result = kernels.at(start.start)
        self.start_cents = start.start_cents
        self.goal_chance = float(chances[won].sum())
        self.step = int(np.gcd.reduce(np.abs(nets[nets != 0]))) if (nets != 0).any() else 1
        self.lowest = int(nets.min())
        self.kernel = np.zeros((int(nets.max()) - self.lowest) // self.step + 1)
        np.add.at(self.kernel, (nets - self.lowest) // self.step, chances)
        self.span = self.kernel.size - 1
        positions = np.arange(self.kernel.size)
        self.mean = float(positions @ self.kernel)
        self.spread = math.sqrt(max(0.0, float((positions - self.mean) ** 2 @ self.kernel)))
        self.reach = max(abs(self.span - self.mean), self.mean)
        # Per transform length: the kernel's transform, and the last power of it taken (the number
        # of chases and the power), from which the next number of chases is one product away.
        self._spectra: dict[int, np.ndarray] = {}
        self._last_power: dict[int, tuple[int, np.ndarray]] = {}
        self._step_powers: dict[tuple[int, int], np.ndarray] = {}  # (length, chases) -> power

    def window(self, chases: int) -> tuple[np.ndarray, np.ndarray, float]:
        """(cents, chances, truncated) of the bankroll after `chases` chases, where it has chance."""
        # Half-width t of the window with 2 exp(-t^2 / (2 (N var + reach t / 3))) below TAIL.
        log_tail = math.log(2 / TAIL)
        variance = chases * self.spread * self.spread
        third = self.reach * log_tail / 3
        half = third + math.sqrt(third**2 + 2 * variance * log_tail)
        whole = chases * self.span + 1
        if whole <= 2 * half + 1:
            size, offset, truncated = whole, 0, 0.0
        else:
            size = int(2 * math.ceil(half)) + 2
            offset = int(round(chases * self.mean)) - size // 2
            truncated = 2 * TAIL
        length = 1 << max(1, (size + self.span - 1).bit_length())
        power = np.fft.irfft(self._power(length, chases), length)
        window = np.maximum(power[(offset + np.arange(size)) % length], 0.0)
        cents = self.start_cents + chases * self.lowest + (offset + np.arange(size)) * self.step
        kept = window > 0
        return cents[kept], window[kept], truncated

    def _power(self, length: int, chases: int) -> np.ndarray:
        """The transform of `chases` chases' net at `length`; for numbers of chases asked in
        ascending order (the bands) each is the last times a power of the kernel's, whose
        rounding (about 1e-16 a product) is far below what the window may leave out."""
        if length not in self._spectra:
            self._spectra[length] = np.fft.rfft(self.kernel, length)
        spectrum = self._spectra[length]
        last, power = self._last_power.get(length, (0, None))
        if power is None or last > chases:
            power = spectrum**chases
        else:
            if (length, chases - last) not in self._step_powers:
                self._step_powers[(length, chases - last)] = spectrum ** (chases - last)
            power = power * self._step_powers[(length, chases - last)]
        self._last_power[length] = (chases, power)
        return power


def _independent(powers: _NetPowers, chases: int) -> SeriesForecast:
    cents, chances, truncated = powers.window(chases)
    return SeriesForecast(
        chases=chases,
        reset=True,
        start_cents=powers.start_cents,
        bankroll_cents=cents,
        bankroll_chances=chances,
        goal_chances=binomial_pmf(chases, powers.goal_chance),
        goals_skipped=None,
        cut_short=0.0,
        expected_played=float(chases),
        expected_net=chases * powers.result.expected_net,
        truncated=truncated,
    )


def _carried(kernels: _Kernels, start: Chase, max_loss, chases: int, bands_at: set) -> SeriesForecast:
    """The bankroll chain without reset, on a lattice of `step` cents from `base`; then the joint
    chain of bankroll and goals over the same bankrolls, if its estimated work allows."""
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
    first_low = low
    bank = np.array([1.0])
    ended = np.zeros(0)  # chance of a series that stopped at each bankroll from `ended_low`
    ended_low = low
    truncated, played, alive_mass = 0.0, 0.0, 1.0
    shape = None  # the last alive bankroll, scaled to 1, and its first index
    # `alive_mass`: the chance that the series still plays the chase at hand.
    bands = []
    goal_work = _GoalWork(chain, start.start, step)
    tops = []  # after each chase stepped, the lattice index from which the bankrolls were dropped
    dropped_alive = False
    # From the last band before the last chase on, no chase in between is shown; with whole
    # cents a few kernels cover every bankroll, and the rest may be one solve (`Tail`).
    last_band = max((n for n in bands_at if n < chases), default=0)
    earlier_mass = 1.0  # the chance still alive 64 chases before
    tail_tried = start.unit_cents is None
    for number in range(chases):
        if number in bands_at:
            held, held_low = _add_at(ended, ended_low, bank, low)
            kept = np.flatnonzero(held > 0)
            bands.append(_band(number, base + (held_low + kept) * step, held[kept]))
        cut = min(bank.size, max(0, alive_from - low))
        if cut:
            ended, ended_low = _add_at(ended, ended_low, bank[:cut], low)
            bank, low, cut = bank[cut:], low + cut, 0
        alive_mass = float(bank.sum())
        if alive_mass < NEGLIGIBLE:
            truncated += alive_mass
            bank[:] = 0.0
            alive_mass = 0.0
            dropped_alive = True
            break
        if goal_work.refused and not tail_tried and number >= last_band and chases - number >= TAIL_FROM:
            tail_tried = True
            tail = Tail(chain, alive_from).solve(bank, low, chases - number, NEGLIGIBLE)
            if tail is not None:
                landed, landed_low, plays, left_out = tail
                ended, ended_low = _add_at(ended, ended_low, landed, landed_low)
                played += plays
                truncated += left_out
                bank, alive_mass = np.zeros(0), 0.0
                break
        if goal_work.refused and number % 64 == 0:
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
        if not goal_work.refused:
            # The chases the chain may yet step, from how fast the chance still alive has fallen
            # over the last 64: so that a count of goals out of reach is refused early.
            more = 0.0
            if number % 64 == 0:
                if number and alive_mass < earlier_mass:
                    falls = math.log(earlier_mass / alive_mass) / 64
                    more = min(chases - number - 1, math.log(alive_mass / NEGLIGIBLE) / falls)
                earlier_mass = alive_mass
            goal_work.add(number, np.count_nonzero(bank), chases, more)
        bank, low = chain.advance(bank, low, cut)
        # Bankrolls far above the start whose chance is negligible are dropped, and counted.
        top = int(np.flatnonzero(bank >= NEGLIGIBLE).max(initial=-1)) + 1
        if top < bank.size:
            truncated += float(bank[top:].sum())
            bank = bank[:top].copy()
        tops.append(low + top)
    final, final_low = _add_at(ended, ended_low, bank, low)
    kept = final > 0
    cents = base + (final_low + np.flatnonzero(kept)) * step
    chances = final[kept]
    if chases in bands_at:
        bands.append(_band(chases, cents, chances))
    goal_chances = None
    if not goal_work.refused:
        goal_chances, _, dropped = goal_work.counts(first_low, alive_from, tops, dropped_alive)
        truncated = max(truncated, dropped)
    return SeriesForecast(
        chases=chases,
        reset=False,
        start_cents=start.start_cents,
        bankroll_cents=cents,
        bankroll_chances=chances,
        goal_chances=goal_chances,
        goals_skipped=goal_work.refused,
        # Without a last chase to play, a series is not cut short, whatever its bankroll.
        cut_short=0.0 if chases == 0 else max(0.0, min(1.0, 1.0 - alive_mass - truncated)),
        expected_played=played,
        expected_net=_weighted_sum(chances, cents - start.start_cents) / 100,
        truncated=truncated,
        bands=tuple(bands),
    )


class _GoalWork:
    """The joint chain of bankroll and goals: its work estimated chase by chase while the bankroll
    chain is stepped, and then, within `GOAL_WORK`, stepped over the same bankrolls."""

    def __init__(self, chain: "_Chain", start, step: int):
        nets, won, chances, _ = chain.kernels.at(start)
        units = nets / step
        self.chain = chain
        self.goal_chance = float(chances[won].sum())
        within, means = 0.0, []
        for part in (won, ~won):
            share = float(chances[part].sum())
            if share > 0:
                means.append(_weighted_sum(chances[part], units[part]) / share)
                within += _weighted_sum(chances[part], (units[part] - means[-1]) ** 2)
        self.within = within  # the bankroll's variance a chase, given whether it reached the goal
        # How far apart, in lattice steps, the bankrolls of one count of goals and the next lie.
        self.gap = max(1.0, means[0] - means[1]) if len(means) == 2 else 1.0
        self.width = int(units.max() - units.min()) + 1  # lattice steps one chase can move
        self.estimate = 0.0
        self.refused: str | None = None

    def add(self, number: int, alive: int, chases: int, more: float = 0.0) -> None:
        """Counts the work of chase `number` from `alive` bankrolls that carry mass, and as much
        again for each of `more` chases the chain is expected to go on for after it."""
        counts = min(
            number + 1, 2 * math.ceil(SPREAD_REACH * math.sqrt(number * self.goal_chance * (1 - self.goal_chance))) + 1
        )
        spread = 2 * math.ceil(SPREAD_REACH * math.sqrt(number * self.within))
        row = min(alive, spread + self.width)
        # A bankroll and the number of chases nearly fix the count of goals: the counts of goals
        # at one bankroll are only as many as the gaps between counts its spread spans.
        at_one_bankroll = min(counts, spread / self.gap + 1)
        work = min(counts * row, alive * at_one_bankroll) * self.width
        self.estimate += work
        if self.estimate + more * work > GOAL_WORK:
            self.refused = (
                f"the count of goals over {chases:,} chases without reset would take more than "
                f"{GOAL_WORK:,.0f} steps of the chain of bankroll and goals"
            )

    def counts(self, start: int, alive_from: int, tops: list, drop_alive_at_end: bool):
        """(goal chances, multiply-adds done, chance dropped) of the joint chain."""
        from ._series_chain import goal_counts

        chain = self.chain
        kernels = [(lowest, missed.tobytes(), reached.tobytes()) for lowest, missed, reached in chain.kernels_by_id]
        chances, work, dropped = goal_counts(
            kernels,
            chain.ids.astype(np.int32).tobytes(),
            chain.ids_low,
            start,
            alive_from,
            np.asarray(tops, dtype=np.int64).tobytes(),
            drop_alive_at_end,
            NEGLIGIBLE_CELL,
        )
        return np.frombuffer(chances, dtype=np.float64).copy(), work, dropped


def _distance(one, other) -> float:
    difference, _ = _add_at(one[0], one[1], -other[0], other[1])
    return float(np.abs(difference).sum())


def _settled(chain, bank, low, cut, mass, left, ended, ended_low, played, alive_from):
    """The `left` chases from an alive bankroll (`mass` of it) whose shape no longer changes."""
    after, after_low = chain.advance(bank / mass, low, cut)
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
        self.nets_by_id: list = []  # id -> chance of each net in steps from the lowest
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
            self.nets_by_id.append(missed + reached)
        return self.kernel_ids[key]

    def advance(self, bank, low, cut):
        alive = np.flatnonzero(bank[cut:]) + cut
        known = self.ids_low <= low + alive[0] and low + alive[-1] < self.ids_low + self.ids.size
        if known and len(self.kernels_by_id) == 1 and (self.ids[low + alive - self.ids_low] >= 0).all():
            ids = used = np.zeros(1, dtype=np.int64)  # one kernel for every bankroll met so far
        else:
            ids = self.kernel_ids_of(low + alive)
            used = ids[:1] if ids.min() == ids.max() else np.unique(ids)
        if used.size == 1:
            # Every bankroll moves by the same kernel, the ones below `cut` (none) included.
            first, missed, reached = self.kernels_by_id[int(used[0])]
            part = bank if not bank[:cut].any() else np.concatenate((np.zeros(cut), bank[cut:]))
            return np.convolve(part, self.nets_by_id[int(used[0])]), low + first
        lowest = min(self.kernels_by_id[i][0] for i in used)
        width = max(self.kernels_by_id[i][0] + self.kernels_by_id[i][1].size for i in used) - lowest
        size = bank.size + width - 1
        new_bank = np.zeros(size)
        for kernel in used:
            first, missed, reached = self.kernels_by_id[kernel]
            members = alive[ids == kernel]
            part = np.zeros(bank.size)
            part[members] = bank[members]
            shift = first - lowest
            new_bank[shift : shift + bank.size + missed.size - 1] += np.convolve(part, self.nets_by_id[kernel])
        return new_bank, low + lowest


def band_points(chases: int) -> list[int]:
    """The numbers of chases at which a chart's band is worked out: every one for a short
    series, about 200 evenly spread for a long one."""
    if chases <= 200:
        return list(range(chases + 1))
    return sorted(set(np.linspace(0, chases, 201).round().astype(int).tolist()))
