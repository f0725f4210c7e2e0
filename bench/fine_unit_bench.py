"""Base units finer than a cent: the sparse solve against the ordered one, side by side in one run;
and the exact forecast of a series of chases.

Every solve runs in a fresh process of its own, so that its peak memory (the larger of the growth
of the resident high-water mark and the peak of what Python, numpy and the compiled solver
allocated) is its own and nothing an earlier solve kept is reused. Before it, the same solver
solves another, small chase once, so that the pages of code that numpy, scipy and the solver
fault in on their first call are not counted as the solve's memory. The ordered solve's peak of
what it allocated is shown on its own too: tracemalloc sees all of it, its compiled part's
included, while the resident figure of a solve of a few hundred balances moves in steps of the
heap's growth. The resident growth is taken on the first run, and what was allocated on a second
one, traced. Time is the processor time of the thread, taken in one more process that runs the
two solvers in turn, one sparse solve and then as many ordered ones as fit in the time it took,
for about four seconds and at least four rounds, and keeps each one's best: the machine's load,
which comes and goes, weighs on both alike. Both solvers are checked to give the same chance of the
goal and expected spins (to 1e-12); the ordered one searches no balance the sparse one does not
reach, and none above its horizon (see cent_balances/climb_horizon.hpp). Every figure per balance
is per balance the chase can reach, as the sparse solve counts them. Exits non-zero when they
disagree.
"""

import ast
import json
import resource
import subprocess
import sys
import time
import tracemalloc
from pathlib import Path

# The sparse solve the ordered one replaced lives with the tests' reference solvers.
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "reference"))

CASES = [
    (0.125, 100, 10, 50),
    (0.015, 100, 10, 50),
    (2.675, 100, 10, 50),
    (0.005, 100, 10, 50),
    (0.125, 1000, 1200, 500),
    (0.015, 1000, 1200, 500),
    (2.675, 1000, 1200, 500),
]
SERIES = [(1000, True), (1000, False), (100_000, True), (100_000, False)]
README = (1, 100, 10, 50)
WARM_UP = (0.125, 1.07, 0.2, 5)
REPEAT_FOR = 2.0
RACE_FOR = 4.0
RACE_ROUNDS = 4


def _solve(solver, args):
    from sparse_solve import solve_sparse

    from velmora_sandbox.exact import Budget
    from velmora_sandbox.exact.cent_balances import solve_cent_balances
    from velmora_sandbox.exact.chase import Chase

    chase = Chase(*args)
    solve = solve_sparse if solver == "sparse" else solve_cent_balances
    result = solve(chase, Budget().start())
    result.final_chances  # the distribution is worked out when first asked for
    return result


def _timed(run):
    start = time.thread_time()
    result = run()
    return result, time.thread_time() - start


def _memory(run):
    """The result, the first run's time, its peak memory and, on a second run, what was allocated."""
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    result, seconds = _timed(run)
    resident = (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before) * 1024
    # Traced on a run of its own: tracemalloc keeps a record of every allocation it sees, and
    # those records are resident too; on the first run they would be counted as the solve's.
    tracemalloc.start()
    run()
    traced = tracemalloc.get_traced_memory()[1]
    tracemalloc.stop()
    return result, seconds, max(traced, resident), traced


def _measured(run):
    """_memory(), with the best time of as many repeats as fit in REPEAT_FOR."""
    result, seconds, peak, traced = _memory(run)
    spent = seconds
    while spent < REPEAT_FOR:
        once = _timed(run)[1]
        seconds, spent = min(seconds, once), spent + once
    return result, seconds, peak, traced


def one_race(args):
    """Runs in the child process: the best time of each solver, the two run in turn."""
    import sparse_solve  # noqa: F401

    import velmora_sandbox.exact.cent_balances  # noqa: F401

    _solve("sparse", args), _solve("ordered", args)  # what a first call pays once is not timed
    best = {"sparse": float("inf"), "ordered": float("inf")}
    spent, rounds = 0.0, 0
    while spent < RACE_FOR or rounds < RACE_ROUNDS:
        rounds += 1
        sparse = _timed(lambda: _solve("sparse", args))[1]
        ordered = 0.0
        while ordered < sparse:
            once = _timed(lambda: _solve("ordered", args))[1]
            best["ordered"], ordered = min(best["ordered"], once), ordered + once
        best["sparse"], spent = min(best["sparse"], sparse), spent + sparse + ordered
    print(json.dumps(best))


def one_solve(solver, args):
    """Runs in the child process."""
    # Imported before the baseline of memory is taken: loading the code is not the solve's memory.
    import numpy  # noqa: F401
    import scipy.linalg  # noqa: F401
    import scipy.sparse.linalg  # noqa: F401
    import sparse_solve  # noqa: F401

    import velmora_sandbox.exact.cent_balances  # noqa: F401

    _solve(solver, WARM_UP)
    result, seconds, peak, traced = _memory(lambda: _solve(solver, args))
    print(
        json.dumps(
            {
                "balances": result.balances,
                "probability": result.probability,
                "spins": result.expected_spins,
                "seconds": seconds,
                "peak": peak,
                "traced": traced,
            }
        )
    )


def one_series(chases, reset):
    import numpy  # noqa: F401
    import scipy.signal  # noqa: F401

    from velmora_sandbox.exact.series import series_forecast

    result, seconds, peak, _ = _measured(lambda: series_forecast(*README, chases=chases, reset=reset))
    print(
        json.dumps(
            {
                "seconds": seconds,
                "peak": peak,
                "total": float(result.bankroll_chances.sum()),
                "truncated": result.truncated,
                "support": int(result.bankroll_cents.size),
                "goals": result.goal_chances is not None,
                "played": result.expected_played,
            }
        )
    )


def child(*words):
    run = subprocess.run([sys.executable, __file__, *map(repr, words)], capture_output=True, text=True, check=True)
    return json.loads(run.stdout)


def main():
    print("base units finer than a cent, each solve cold in a fresh process, the distribution included:")
    print(
        f"{'case':26} {'balances':>9} {'searched':>9} {'sparse':>9} {'ordered':>9} {'sparse/':>8} {'sparse':>9}"
        f" {'ordered':>9} {'ordered':>9} {'same':>5}"
    )
    print(f"{'':26} {'':>9} {'':>9} {'µs/bal':>9} {'µs/bal':>9} {'ordered':>8} {'B/bal':>9} {'B/bal':>9} {'alloc':>9}")
    print(f"{'':26} {'':>9} {'':>9} {'':>9} {'':>9} {'':>8} {'':>9} {'':>9} {'B/bal':>9}")
    rows = []
    for args in CASES:
        old, new, race = child("sparse", args), child("ordered", args), child("race", args)
        old["seconds"], new["seconds"] = race["sparse"], race["ordered"]
        same = (
            abs(old["probability"] - new["probability"]) <= 1e-12
            and abs(old["spins"] - new["spins"]) <= 1e-12 * old["spins"]
            and new["balances"] <= old["balances"]
        )
        # Per balance the chase can reach, as the sparse solve finds them all; the ordered solve
        # searches none above its horizon.
        balances = old["balances"]
        row = {
            "ratio": old["seconds"] / new["seconds"],
            "bytes": new["peak"] / balances,
            "allocated": new["traced"] / balances,
            "same": same,
        }
        rows.append(row)
        print(
            f"{str(args):26} {balances:>9,} {new['balances']:>9,} {old['seconds'] / balances * 1e6:9.2f}"
            f" {new['seconds'] / balances * 1e6:9.2f}"
            f" {row['ratio']:8.1f} {old['peak'] / balances:9.0f} {row['bytes']:9.0f} {row['allocated']:9.0f}"
            f" {'yes' if same else 'NO':>5}"
        )
    print(f"\nseries forecast of {README}, each cold in a fresh process:")
    print(
        f"{'chases':>8} {'reset':>6} {'seconds':>8} {'peak MiB':>9} {'support':>8} {'sum - 1':>9} {'left out':>9} goals"
    )
    for chases, reset in SERIES:
        got = child("series", chases, reset)
        print(
            f"{chases:>8,} {str(reset):>6} {got['seconds']:8.2f} {got['peak'] / 2**20:9.1f} {got['support']:>8,}"
            f" {got['total'] - 1:9.1e} {got['truncated']:9.1e} {'yes' if got['goals'] else 'not worked out'}"
        )
    targets = [
        ("at least 20 times faster per reachable balance than the sparse solve", all(r["ratio"] >= 20 for r in rows)),
        ("under 300 bytes per reachable balance, resident", all(r["bytes"] < 300 for r in rows)),
        # Every allocation of the ordered solve, its compiled part's included, is traced; the
        # resident figure of a solve of a few hundred balances moves in steps of the heap's growth.
        ("under 300 bytes per reachable balance, allocated", all(r["allocated"] < 300 for r in rows)),
    ]
    for text, met in targets:
        print(f"{'met    ' if met else 'MISSED '} {text}")
    if not all(row["same"] for row in rows):
        print("the solvers disagree")
        return 1
    return 0


if __name__ == "__main__":
    if len(sys.argv) > 1:
        words = [ast.literal_eval(word) for word in sys.argv[1:]]
        if words[0] == "series":
            one_series(*words[1:])
        elif words[0] == "race":
            one_race(*words[1:])
        else:
            one_solve(*words)
    else:
        sys.exit(main())
