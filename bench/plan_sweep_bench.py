"""What `plan` adds, side by side in one run: the sweep over every whole-cent base unit the table
takes, and the best-play solve, beside one exact solve of today's plan (its largest: the table's
smallest base unit) and beside the sweep done the plain way, one exact solve per amount.

Each figure is the processor time of this thread (time.thread_time, the best of a few runs, so that
other work on the machine inflates none), every run cold: the exact solver's kept sequences are
dropped first. The plain sweep is checked to give the same chance for every amount. Exits non-zero
when it does not.
"""

import sys
import time

import numpy as np

from velmora_sandbox.exact import forecast, unit_balances
from velmora_sandbox.money import from_cents
from velmora_sandbox.runs.plan_best import best_plays
from velmora_sandbox.runs.plan_sweep import sweep_amounts, sweep_table
from velmora_sandbox.table.profiles import DEFAULT_TABLE

CASES = [((100, 10, 50), 3), ((10000, 1000, 5000), 1)]  # (balance, goal, max loss), runs
TARGET = 1.0  # seconds, for the README's example
# The best play for a balance of 100,000 at the table's smallest unit, within a few seconds or
# refused with what the solver can solve and why.
LARGE = (100_000, 10_000, 50_000)
LARGE_TARGET = 5.0  # seconds


def cold(run):
    unit_balances._visits_from.cache_clear()
    unit_balances._goal_wins.cache_clear()
    start = time.thread_time()
    result = run()
    return time.thread_time() - start, result


def best_of(run, runs):
    best, result = float("inf"), None
    for _ in range(runs):
        took, result = cold(run)
        best = min(best, took)
    return best, result


def main() -> int:
    profile = DEFAULT_TABLE
    smallest = min(profile.base_units)
    agree = True
    met = []
    print(f"{profile.table}; processor time, each run cold; ratios to one exact solve of today's plan")
    header = f"{'case':<22} {'what':<44} {'seconds':>9} {'/ one solve':>12}"
    print(header)
    for (balance, goal, max_loss), runs in CASES:
        case = f"({balance}, {goal}, {max_loss})"
        one, _ = best_of(lambda: forecast(smallest, balance, goal, max_loss), max(runs, 3))
        swept_time, swept = best_of(lambda: sweep_table(profile, balance, goal, max_loss), runs)
        amounts = sweep_amounts(profile, balance, goal, max_loss)
        plain_time, plain = cold(
            lambda: [forecast(from_cents(c), balance, goal, max_loss).probability for c in amounts]
        )
        same = np.array_equal(swept.sweep.probability, plain)
        agree &= same
        plays_time, plays = best_of(lambda: best_plays(profile, balance, goal, max_loss), runs)
        sweep = swept.sweep
        rows = [
            (f"one exact solve, base unit {smallest}", one),
            (f"sweep: {sweep.cents.size:,} amounts, {sweep.solves:,} solves", swept_time),
            (f"plain sweep: one solve per amount{'' if same else ' (DISAGREES)'}", plain_time),
            (f"best play and bold play, stake unit {plays.stake_unit}", plays_time),
        ]
        for what, seconds in rows:
            print(f"{case:<22} {what:<44} {seconds:>9.3f} {seconds / one:>12.1f}")
        print(f"{case:<22} {'plain sweep / sweep':<44} {'':>9} {plain_time / swept_time:>12.1f}")
        best = plays.best
        print(
            f"{case:<22} best base unit {show(sweep.cents[sweep.best])} at {100 * sweep.probability[sweep.best]:.2f}%; "
            f"best play {100 * best.probability:.2f}%, expected net {best.expected_net:+.2f}, "
            f"{best.passes} passes"
        )
        if (balance, goal, max_loss) == (100, 10, 50):
            met.append((swept_time < TARGET, f"the sweep of the README's example under {TARGET:g} s"))
            met.append((plays_time < TARGET, f"the best-play solve of the README's example under {TARGET:g} s"))
    large_time, large = cold(lambda: best_plays(profile, *LARGE, stake_unit=smallest))
    case = f"({', '.join(f'{amount:,}' for amount in LARGE)})"
    if large.best is not None:
        outcome = f"best play {100 * large.best.probability:.2f}%, {large.best.passes} passes"
    else:
        outcome = f"not solved: {large.skipped}"
    print(f"{case:<22} best play at stake unit {smallest}, {large_time:.3f} s: {outcome}")
    met.append(
        (
            large.best is not None and large_time < LARGE_TARGET,
            f"the best play for {case} at {smallest} under {LARGE_TARGET:g} s",
        )
    )
    for ok, text in met:
        print(f"{'met    ' if ok else 'MISSED '} {text}")
    if not agree:
        print("the sweep and the plain sweep disagree")
    return 0 if agree else 1


def show(cents) -> str:
    return f"{int(cents) / 100:.2f}"


if __name__ == "__main__":
    sys.exit(main())
