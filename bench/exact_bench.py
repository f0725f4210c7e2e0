"""The sandbox's exact solver against the plain one it replaced, side by side in one run.

For each case: the processor time of this thread (time.thread_time, the best of several runs, so
that other work on the machine inflates neither) per reachable balance, for the plain solver
(plain_exact.py) and for the new one, alone (the chance of each ending and the expectations) and
with the whole final-balance distribution worked out too; both solvers are checked to give the
same chance, expected spins and count of balances.
Then the largest cases, each in a fresh process so that its peak memory (the growth of the
process's resident high-water mark over what the imports left) is its own, and nothing that an
earlier solve kept is reused.

While the new solver runs, every dense solver of numpy and scipy and every conversion of a sparse
matrix to a dense one is made to count its calls. Exits non-zero when the solvers disagree.
"""

import ast
import contextlib
import json
import resource
import subprocess
import sys
import time
import tracemalloc
from pathlib import Path

import numpy as np
import scipy.linalg
import scipy.sparse

HERE = Path(__file__).resolve().parent
# The plain reference solvers and transcriptions the bench measures against live with the tests.
sys.path[:0] = [str(HERE.parent / "tests"), str(HERE.parent / "tests" / "reference")]
import plain_exact  # noqa: E402

from velmora_sandbox.exact import Budget, forecast  # noqa: E402

CASES = [(1, 100, 10, 50), (0.015, 100, 10, 50), (0.1, 10000, 1000, 5000)]
LARGE = [
    (0.1, 1_000_000, 100_000, 1_000_000),  # a million balances
    (0.1, 1_000_000, 299_998.2, 1_000_000),  # as many as the default budget allows
    (0.015, 1000, 1200, 500),  # a base unit finer than a cent, within its own limit
]
TIME_PER_CASE = 0.5  # seconds of repeated new-solver runs per case
PLAIN_RUNS = 2


def best_time(run, repeat):
    best = float("inf")
    for _ in range(repeat):
        start = time.thread_time()
        run()
        best = min(best, time.thread_time() - start)
    return best


def whole_outcome(args):
    result = forecast(*args)
    result.final_chances  # the distribution is worked out when first asked for
    return result


DENSE_CALLS = []


@contextlib.contextmanager
def dense_calls_counted():
    """Counts the calls of the dense solvers and of sparse-to-dense conversions while it lasts."""
    counted = []
    patched = [(np.linalg, name) for name in ("solve", "inv", "lstsq")]
    patched += [(scipy.linalg, name) for name in ("solve", "inv", "lu_factor", "lu_solve")]
    kinds = (scipy.sparse.csr_matrix, scipy.sparse.csc_matrix, scipy.sparse.coo_matrix)
    patched += sorted(
        {
            (owner, name)
            for kind in kinds
            for owner in kind.__mro__
            for name in ("toarray", "todense")
            if name in vars(owner)
        },
        key=str,
    )
    originals = [(owner, name, getattr(owner, name)) for owner, name in patched]

    def counting(name, original):
        def call(*args, **kwargs):
            counted.append(name)
            return original(*args, **kwargs)

        return call

    for owner, name, original in originals:
        setattr(owner, name, counting(name, original))
    try:
        yield counted
    finally:
        for owner, name, original in originals:
            setattr(owner, name, original)


def side_by_side(args):
    plain = plain_exact.forecast(*args)
    plain_time = best_time(lambda: plain_exact.forecast(*args), PLAIN_RUNS)
    with dense_calls_counted() as dense:
        new = whole_outcome(args)
        once = best_time(lambda: whole_outcome(args), 1)
        repeat = max(5, min(2000, int(TIME_PER_CASE / max(once, 1e-6))))
        new_time = best_time(lambda: forecast(*args), repeat)
        whole_time = best_time(lambda: whole_outcome(args), repeat)
    DENSE_CALLS.extend(dense)
    same = (
        abs(new.probability - plain.probability) <= 1e-12
        and abs(new.expected_spins - plain.expected_spins) <= 1e-12 * plain.expected_spins
        and new.balances == plain.balances
    )
    return {
        "args": args,
        "balances": new.balances,
        "plain": plain_time / plain.balances,
        "new": new_time / new.balances,
        "whole": whole_time / new.balances,
        "same": same,
    }


def one_large(args):
    """Runs in the child process: time and peak memory of one cold solve, the larger of the
    growth of the resident high-water mark and the peak of what numpy allocated (pages that an
    array reserves but never touches count only in the latter)."""
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    tracemalloc.start()
    start = time.perf_counter()
    result = whole_outcome(args)
    seconds = time.perf_counter() - start
    traced = tracemalloc.get_traced_memory()[1]
    peak = max(traced, (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before) * 1024)
    print(
        json.dumps({"balances": result.balances, "seconds": seconds, "peak": peak, "probability": result.probability})
    )


def large(args):
    run = subprocess.run([sys.executable, __file__, "--one", repr(args)], capture_output=True, text=True, check=True)
    return {"args": args, **json.loads(run.stdout)}


def main():
    rows = [side_by_side(args) for args in CASES]
    bigs = [large(args) for args in LARGE]
    with dense_calls_counted() as dense:
        for args in LARGE:
            whole_outcome(args)
    dense += DENSE_CALLS

    print(
        f"{'exact solver':34} {'balances':>10} {'plain':>10} {'new':>10} {'plain/new':>10} {'new with':>13} {'same':>5}"
    )
    print(f"{'':34} {'':>10} {'µs/bal':>10} {'µs/bal':>10} {'':>10} {'distribution':>13}")
    for row in rows:
        print(
            f"{str(row['args']):34} {row['balances']:>10,} {row['plain'] * 1e6:10.2f}"
            f" {row['new'] * 1e6:10.4f} {row['plain'] / row['new']:10.0f} {row['whole'] * 1e6:13.4f}"
            f" {'yes' if row['same'] else 'NO':>5}"
        )
    print("largest cases, each cold in a fresh process, the final-balance distribution included:")
    for big in bigs:
        print(
            f"{str(big['args']):34} {big['balances']:>10,} balances {big['seconds']:8.3f} s"
            f"  peak {big['peak'] / 2**20:7.1f} MiB  {big['peak'] / big['balances']:7.1f} bytes/balance"
        )

    whole_cents = bigs[:2]
    targets = [
        (
            "at least 50 times faster per balance than the plain solver on every case",
            all(row["plain"] / row["new"] >= 50 for row in rows),
        ),
        ("no dense matrix anywhere" + (f" (called: {', '.join(sorted(set(dense)))})" if dense else ""), not dense),
        (
            "a million reachable balances within the default budget",
            bigs[0]["balances"] >= 1_000_000 and bigs[1]["balances"] == Budget().balances,
        ),
        (
            "peak memory under 300 bytes per reachable balance (whole-cent base units)",
            all(big["peak"] / big["balances"] < 300 for big in whole_cents),
        ),
    ]
    for text, met in targets:
        print(f"{'met    ' if met else 'MISSED '} {text}")
    print(
        f"(a base unit finer than a cent: {bigs[2]['peak'] / bigs[2]['balances']:.0f} bytes per balance;"
        f" the budget holds the search for such a unit to {Budget().fine_balances:,} balances)"
    )
    if not all(row["same"] for row in rows):
        print("the solvers disagree")
        return 1
    return 0


if __name__ == "__main__":
    if sys.argv[1:2] == ["--one"]:
        one_large(ast.literal_eval(sys.argv[2]))
    else:
        sys.exit(main())
