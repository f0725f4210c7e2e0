"""What `compare` costs, side by side in one run: the whole comparison of the README's amounts
(balance 100, goal 10, max loss 50) at each table, every system's solve on its own, and one `plan`
of the same amounts (the strategy's 10000 simulated chases per base unit, the exact solves, the
sweep and the best play).

Each figure is the processor time of the process (time.process_time: the strategy's simulated
chases run on threads of their own), the best of three runs, each cold (the exact solver's kept
sequences dropped first). The target: every system of the European table's
comparison solved in well under a second, taken as half a second added up; marked met or missed,
and the script exits non-zero when it is missed.
"""

import io
import sys
import time
from contextlib import redirect_stdout

from velmora_sandbox.exact import unit_balances
from velmora_sandbox.exact.system_solve import solve_system
from velmora_sandbox.runs.compare import SYSTEMS, chosen_systems, compare_systems, seat, velmora_row
from velmora_sandbox.runs.plan import plan_base_unit
from velmora_sandbox.runs.plan_best import best_plays
from velmora_sandbox.runs.settings import CompareSettings, PlanSettings
from velmora_sandbox.table.profiles import DEFAULT_TABLE, PROFILES
from velmora_sandbox.table.strategy import load_velmora

AMOUNTS = (100, 10, 50)
TARGET = 0.5  # seconds: every system's solve added up, "well under a second"
RUNS = 3


def best_of(run, runs=RUNS):
    best, result = float("inf"), None
    for _ in range(runs):
        unit_balances._visits_from.cache_clear()
        unit_balances._goal_wins.cache_clear()
        start = time.process_time()
        result = run()
        best = min(best, time.process_time() - start)
    return best, result


def main() -> int:
    velmora = load_velmora()
    plan_settings = PlanSettings(DEFAULT_TABLE, *AMOUNTS, tuple(DEFAULT_TABLE.base_units), 8)
    with redirect_stdout(io.StringIO()):  # the strategy's search prints a line of its own
        plan_time, _ = best_of(lambda: plan_base_unit(velmora, plan_settings), 1)
    print(f"README's amounts {AMOUNTS}; processor time, the best of {RUNS} runs; one plan: {plan_time:.3f} s")
    print(f"{'table':<22} {'what':<44} {'seconds':>9} {'/ plan':>8}")
    met = True
    for table, profile in PROFILES.items():
        settings = CompareSettings(profile, *AMOUNTS, 1, SYSTEMS)
        whole, _ = best_of(lambda: compare_systems(settings))
        print(f"{table:<22} {'the whole comparison':<44} {whole:>9.3f} {whole / plan_time:>8.3f}")
        solves = 0.0
        where = seat(settings)
        for system in chosen_systems(settings).values():
            took, _ = best_of(lambda: solve_system(system, where))
            solves += took
            print(f"{'':<22} {system.name:<44} {took:>9.4f} {took / plan_time:>8.4f}")
        took, _ = best_of(lambda: velmora_row(settings, profile.pockets))
        solves += took
        print(f"{'':<22} {'Velmora, base unit 1.00':<44} {took:>9.4f} {took / plan_time:>8.4f}")
        took, _ = best_of(lambda: best_plays(profile, *AMOUNTS))
        print(f"{'':<22} {'bold and best play (best_play.py)':<44} {took:>9.4f} {took / plan_time:>8.4f}")
        print(f"{'':<22} {'every system added up':<44} {solves:>9.4f} {solves / plan_time:>8.4f}")
        if profile is DEFAULT_TABLE:
            met = solves < TARGET
            print(f"Target: every system in under {TARGET} s at {table}: {'met' if met else 'MISSED'}")
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
