"""The series forecast and a played series, side by side in one run.

- The exact series forecast of the README's series (base unit 1, balance 100, goal 10, max loss
  50) for N = 1,000 and 100,000 chases, with and without reset, with the 201 bands the chart
  draws (and 100,000 without reset and without bands, as `plan --series` asks): the package's forecast, the forecast as it was (`tests/reference/plain_series.py`), and
  the plain chain of the bankroll alone (`tests/reference/plain_chain.py`: one kernel, no count of
  goals, no bands). Targets: at least 5 times faster than the forecast as it was, and at most 3
  times the plain chain, which does less. The forecasts are checked to agree to 1e-12.
- Chases a second of a series played with the real strategy at the sandbox table
  (`runs.series_table.chase_player`) and against the least host it can be played against
  (`tests/reference/minimal_host.py`), in alternating rounds, each chase checked to end alike.
  Target: the table at most 1.5 times the minimal host's time a chase.

    series_bench.py [ROUNDS]

Exits non-zero when two results disagree (not when a target is missed: the figures are the result).
"""

import statistics
import sys
import time
from pathlib import Path

import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "reference"))

import plain_chain  # noqa: E402
import plain_series  # noqa: E402
from minimal_host import minimal_host  # noqa: E402

from velmora_sandbox.exact import series  # noqa: E402
from velmora_sandbox.runs.series import chase_seeds  # noqa: E402
from velmora_sandbox.runs.series_table import chase_player  # noqa: E402
from velmora_sandbox.runs.settings import ChaseSettings  # noqa: E402
from velmora_sandbox.table.graph import make_stavorn  # noqa: E402
from velmora_sandbox.table.host import SandboxHost  # noqa: E402
from velmora_sandbox.table.profiles import DEFAULT_TABLE  # noqa: E402
from velmora_sandbox.table.strategy import hosted, load_velmora  # noqa: E402

ROUNDS = int(sys.argv[1]) if len(sys.argv) > 1 else 3
AMOUNTS = (1, 100, 10, 50)  # base unit, balance, goal, max loss
FASTER_THAN_BEFORE, PLAIN_CHAIN_TIMES, MINIMAL_HOST_TIMES = 5.0, 3.0, 1.5
SERIES_CHASES = 1000


def timed(work):
    start = time.perf_counter()
    result = work()
    return result, time.perf_counter() - start


def mark(met: bool) -> str:
    return "met" if met else "MISSED"


def largest_difference(one: dict, other: dict) -> float:
    return max(abs(one.get(key, 0.0) - other.get(key, 0.0)) for key in one.keys() | other.keys())


def by_cents(forecast) -> dict:
    return dict(zip(forecast.bankroll_cents.tolist(), forecast.bankroll_chances.tolist()))


def plain(chases: int, reset: bool):
    base_unit, balance, goal, max_loss = AMOUNTS
    nets, _, chances, _ = series._Kernels(base_unit, goal, max_loss, False, None).at(balance)
    step = int(np.gcd.reduce(np.append(np.abs(nets), balance * 100)))
    lowest, kernel = plain_chain.lattice_kernel(nets, chances, step)
    if reset:
        return plain_chain.reset_bankroll(lowest, kernel, chases)
    return plain_chain.carried_bankroll(lowest, kernel, balance * 100 // step, max_loss * 100 // step, chases)


def forecasts() -> bool:
    print(f"Series forecast of {AMOUNTS} (base unit, balance, goal, max loss); seconds; bands: how many are drawn")
    print(
        f"{'chases':>8} {'reset':>6} {'bands':>6} {'now':>8} {'before':>8} {'plain':>8}  {'goals now':<10} {'goals before':<13}"
        f" {'before/now':>10} {'target':>7}  {'now/plain':>9} {'target':>7}  {'largest difference':>18}"
    )
    agree = True
    cases = [(chases, reset, True) for chases in (1000, 100_000) for reset in (True, False)] + [(100_000, False, False)]
    for chases, reset, drawn in cases:
        bands = series.band_points(chases) if drawn else ()
        series.series_forecast(*AMOUNTS, chases=1, reset=reset)  # the chase's own solve, kept
        now, now_seconds = timed(lambda: series.series_forecast(*AMOUNTS, chases=chases, reset=reset, bands_at=bands))
        before, before_seconds = timed(
            lambda: plain_series.series_forecast(*AMOUNTS, chases=chases, reset=reset, bands_at=bands)
        )
        _, plain_seconds = timed(lambda: plain(chases, reset))
        difference = largest_difference(by_cents(now), by_cents(before))
        if now.goal_chances is not None and before.goal_chances is not None:
            size = max(now.goal_chances.size, before.goal_chances.size)
            goals = np.pad(now.goal_chances, (0, size - now.goal_chances.size))
            difference = max(
                difference,
                float(np.abs(goals - np.pad(before.goal_chances, (0, size - before.goal_chances.size))).max()),
            )
        agree &= difference < 1e-12
        faster, times_plain = before_seconds / now_seconds, now_seconds / plain_seconds
        print(
            f"{chases:>8,} {'yes' if reset else 'no':>6} {len(bands):>6} {now_seconds:>8.3f} {before_seconds:>8.3f} {plain_seconds:>8.3f}"
            f"  {'worked out' if now.goals_skipped is None else 'refused':<10}"
            f" {'worked out' if before.goals_skipped is None else 'not':<13}"
            f" {faster:>10.1f} {mark(faster >= FASTER_THAN_BEFORE):>7}  {times_plain:>9.2f}"
            f" {mark(times_plain <= PLAIN_CHAIN_TIMES):>7}  {difference:>18.1e}"
        )
    return agree


def played() -> bool:
    velmora, graph = load_velmora(), make_stavorn(None)
    base_unit, balance, goal, max_loss = AMOUNTS
    profile = DEFAULT_TABLE
    settings = ChaseSettings(profile, 17, base_unit=base_unit, balance=balance, goal=goal, max_loss=max_loss, seed=7)
    table = chase_player(velmora, settings)
    chips = SandboxHost(profile).find_best_combination(profile.casino, profile.table, profile.currency, base_unit, "")

    def least(seed):
        host, clock, record = minimal_host(seed, profile.straight_up_max, chips)
        with hosted(velmora, host, graph, clock):
            velmora.Velmora_Strategy(
                profile.casino, profile.table, profile.currency, base_unit, balance, goal, max_loss, 17, "", "", False
            )
        return record[6], record[7]

    seeds = chase_seeds(7, SERIES_CHASES)
    ratios, table_rates, least_rates, agree = [], [], [], True
    for _ in range(ROUNDS):
        at_table, table_seconds = timed(lambda: [table(balance, seed)[:2] for seed in seeds])
        at_least, least_seconds = timed(lambda: [least(seed) for seed in seeds])
        agree &= at_table == at_least
        ratios.append(table_seconds / least_seconds)
        table_rates.append(SERIES_CHASES / table_seconds)
        least_rates.append(SERIES_CHASES / least_seconds)
    ratio = statistics.median(ratios)
    print()
    print(
        f"A reset series of {SERIES_CHASES:,} chases of {AMOUNTS} played with the strategy; median of {ROUNDS} rounds"
    )
    print(f"{'host':<14} {'chases/s':>9} {'ms/chase':>9}")
    for name, rates in (("sandbox table", table_rates), ("minimal host", least_rates)):
        rate = statistics.median(rates)
        print(f"{name:<14} {rate:>9,.0f} {1000 / rate:>9.3f}")
    print(
        f"table/minimal {ratio:.2f} (target at most {MINIMAL_HOST_TIMES}: {mark(ratio <= MINIMAL_HOST_TIMES)});"
        f" every chase ends alike: {'yes' if agree else 'NO'}"
    )
    return agree


if __name__ == "__main__":
    agreed = forecasts()
    agreed &= played()
    sys.exit(0 if agreed else 1)
