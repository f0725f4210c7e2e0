"""What a plan's page adds, side by side in one run: the exact grid it moves over and the page laid
out from it, beside the plan itself (the estimates, the search, the sweep and the best play).

Each figure is the processor time of this thread (time.thread_time, the best of a few runs, so that
other work on the machine inflates none). Prints the page's size beside its bound too.
"""

import time

from velmora_sandbox.pages.html import MOST_PAGE_BYTES
from velmora_sandbox.runs.pages import plan_page_bytes
from velmora_sandbox.runs.plan import document, plan_base_unit
from velmora_sandbox.runs.plan_grid import plan_grid
from velmora_sandbox.runs.settings import PlanSettings
from velmora_sandbox.table.profiles import DEFAULT_TABLE
from velmora_sandbox.table.strategy import load_velmora

CASES = [(100, 10, 50), (500, 50, 200)]  # (balance, goal, max loss)
RUNS = 3


def best_of(run):
    times = []
    for _ in range(RUNS):
        start = time.thread_time()
        result = run()
        times.append(time.thread_time() - start)
    return min(times), result


def main() -> None:
    velmora = load_velmora()
    profile = DEFAULT_TABLE
    for amounts in CASES:
        settings = PlanSettings(profile, *amounts, profile.base_units, 8)
        planned, report = best_of(lambda: plan_base_unit(velmora, settings))
        gridded, grid = best_of(lambda: plan_grid(report))
        laid, page = best_of(lambda: plan_page_bytes(report, document(report)))
        print(
            f"balance {amounts[0]}, goal {amounts[1]}, max loss {amounts[2]}: plan {planned:.3f} s; "
            f"grid of {len(grid.points):,} solves and {len(grid.best):,} best-play pairs {gridded:.3f} s "
            f"({gridded / planned:.1f} x the plan); whole page {laid:.3f} s, {len(page):,} bytes "
            f"of at most {MOST_PAGE_BYTES:,}"
        )


if __name__ == "__main__":
    main()
