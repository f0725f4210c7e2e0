"""How long `velmora-sandbox` takes from start to exit, beside the time one chart takes.

Three commands, each a fresh process timed by the wall clock from its start to its exit:

- baseline: a bare interpreter that imports matplotlib and saves one small figure, the least
  that any command drawing a chart can cost;
- play: the README's chase (seed 8), with its chart;
- plan: the README's plan with the table's base units (seed 8), with its two charts.

They run in turn, baseline, play, plan, then the next round, so that load from other work on the
machine falls on all three alike; each ratio is the median over the rounds of that round's time
over its baseline's. Targets: play and plan each at most 1.5 times the baseline.

    startup_bench.py [ROUNDS]

Exits non-zero when a command fails (not when a target is missed: the figures are the result).
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROUNDS = int(sys.argv[1]) if len(sys.argv) > 1 else 7
SANDBOX = str(Path(sys.executable).with_name("velmora-sandbox"))
CHASE = ["--balance", "100", "--goal", "10", "--max-loss", "50", "--seed", "8"]
BASELINE = """
import sys
from matplotlib.backends.backend_agg import FigureCanvasAgg
from matplotlib.figure import Figure
figure = Figure(figsize=(2, 1.5), dpi=100)
FigureCanvasAgg(figure)
figure.add_subplot().plot([0, 1, 2], [1, 0, 2])
figure.savefig(sys.argv[1], format="png")
"""
TARGETS = {"play": 1.5, "plan": 1.5}


def commands(folder: Path) -> dict:
    return {
        "baseline": [sys.executable, "-c", BASELINE, str(folder / "baseline.png")],
        "play": [SANDBOX, "play", "--number", "17", "--base-unit", "1", *CHASE, "--out", str(folder)],
        "plan": [SANDBOX, "plan", *CHASE, "--out", str(folder)],
    }


def timed(argv) -> float:
    started = time.perf_counter()
    done = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    elapsed = time.perf_counter() - started
    if done.returncode != 0:
        sys.exit(f"{argv[:2]} failed with status {done.returncode}: {done.stderr.strip()}")
    return elapsed


def main() -> int:
    # One core's worth of BLAS threads: nothing here uses more, and spare workers only add noise.
    os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")
    times = {name: [] for name in ("baseline", "play", "plan")}
    with tempfile.TemporaryDirectory() as folder:
        argvs = commands(Path(folder))
        for name, argv in argvs.items():  # a first, unmeasured round warms the file cache
            timed(argv)
        for _ in range(ROUNDS):
            for name, argv in argvs.items():
                times[name].append(timed(argv))
    print(f"start-up of velmora-sandbox, {ROUNDS} rounds side by side (wall clock, median)")
    print(
        f"  {'baseline':<9} {statistics.median(times['baseline']):6.3f} s  (import matplotlib, save one small figure)"
    )
    for name, target in TARGETS.items():
        ratios = [took / base for took, base in zip(times[name], times["baseline"])]
        ratio = statistics.median(ratios)
        verdict = "met" if ratio <= target else "MISSED"
        print(
            f"  {name:<9} {statistics.median(times[name]):6.3f} s  {ratio:4.2f}x the baseline "
            f"(rounds {min(ratios):.2f}x to {max(ratios):.2f}x); target <= {target}x: {verdict}"
        )
    return 0


if __name__ == "__main__":
    sys.exit(main())
