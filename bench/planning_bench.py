"""Time per estimate of the planning tools, side by side in one run.

For each parameter set: the module's native engine, its general engine (forced by putting a
Python wrapper around the namespace's `Velmora_Simulator`), and a plain Python transcription
of the tools (pure_python_planning.py), all from the same generator state and checked to give
the same estimate and leave the same state. The floor is the bare Mersenne Twister producing
the same number of 32-bit outputs as the estimate consumed, from the same state: the engine's
own generator in a loop that does nothing else (bare_generator.cpp, compiled here with the
module's flags), checked to end in the state the estimate left. Then the base unit search
over ten candidates.

Each time is the processor time of this thread (time.thread_time), the best of several runs,
so that other work on the machine inflates none of them. Exits non-zero when the engines
disagree.
"""

import contextlib
import ctypes
import io
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
import types
from pathlib import Path

# The host modules Velmora binds at load; the search asks the host for its candidates.
CANDIDATES = [0.5, 1, 1.5, 2, 2.5, 3, 4, 5, 7.5, 10]
host = types.ModuleType("Kestrine")
host.get_base_units = lambda casino, table, currency: CANDIDATES
sys.modules["Kestrine"] = host
sys.modules.setdefault("Stavorn", types.ModuleType("Stavorn"))

import Velmora  # noqa: E402

sys.path.insert(0, str(Path(__file__).resolve().parent))
import pure_python_planning as pure  # noqa: E402

PARAMETER_SETS = [(1, 100, 10, 50), (0.5, 100, 20, 100), (1, 1000, 100, 500), (0.1, 50, 5, 50)]
SEARCH = ("casino", "table", "EUR", 100, 10, 50)
SEED = 2024
NATIVE_RUNS = 15
SLOW_RUNS = 2


def best_time(run, prepare, repeat):
    best = float("inf")
    for _ in range(repeat):
        prepare()
        start = time.thread_time()
        run()
        best = min(best, time.thread_time() - start)
    return best


@contextlib.contextmanager
def general_engine():
    own = Velmora.Velmora_Simulator
    Velmora.Velmora_Simulator = lambda *arguments: own(*arguments)
    try:
        yield
    finally:
        Velmora.Velmora_Simulator = own


def outcome(call):
    """The result of `call()` from the seeded generator, and the state it leaves."""
    random.seed(SEED)
    with contextlib.redirect_stdout(io.StringIO()):
        result = call()
    return result, random.getstate()


def outputs_between(start, end):
    """The number of 32-bit outputs that take the generator from `start` to `end`."""
    words, index = start[1][:624], start[1][624]
    end_words, end_index = end[1][:624], end[1][624]
    if end_words == words:
        count = end_index - index
    else:
        walker = random.Random()
        walker.setstate(start)
        count = 624 - index  # the rest of the current words
        if count:
            walker.getrandbits(32 * count)
        while walker.getstate()[1][:624] != end_words:
            walker.getrandbits(32 * 624)
            count += 624
        count += end_index - 624
    check = random.Random()
    check.setstate(start)
    check.getrandbits(32 * count)
    assert check.getstate() == end, "outputs miscounted"
    return count


def bare_generator(folder):
    here = Path(__file__).resolve().parent
    compiler = shutil.which(os.environ.get("CXX", "c++"))
    if compiler is None:
        sys.exit("a C++ compiler is needed to build the floor")
    library = Path(folder) / "bare_generator.so"
    subprocess.run([compiler, "-O3", "-DNDEBUG", "-std=c++20", "-ffp-contract=off", "-fno-fast-math", "-shared",
                    "-fPIC", f"-I{here.parent}", str(here / "bare_generator.cpp"), "-o", str(library)], check=True)
    function = ctypes.CDLL(str(library)).velmora_bare_generator
    function.argtypes = [ctypes.POINTER(ctypes.c_uint), ctypes.POINTER(ctypes.c_int), ctypes.c_longlong]
    function.restype = ctypes.c_uint
    return function


def floor_time(generate, start, end, outputs):
    """The bare generator producing `outputs` outputs from `start`; checked to reach `end`."""
    words = (ctypes.c_uint * 624)()
    index = ctypes.c_int()

    def prepare():
        words[:] = start[1][:624]
        index.value = start[1][624]

    elapsed = best_time(lambda: generate(words, ctypes.byref(index), outputs), prepare, NATIVE_RUNS)
    assert (tuple(words) + (index.value,)) == end[1], "the floor did not reach the estimate's state"
    return elapsed


def measure(label, native_call, pure_call):
    random.seed(SEED)
    start = random.getstate()
    native = outcome(native_call)
    with general_engine():
        general = outcome(native_call)
    plain = outcome(pure_call)
    agree = native == general == plain
    seed = lambda: random.seed(SEED)  # noqa: E731
    with contextlib.redirect_stdout(io.StringIO()):
        native_time = best_time(native_call, seed, NATIVE_RUNS)
        with general_engine():
            general_time = best_time(native_call, seed, SLOW_RUNS)
        pure_time = best_time(pure_call, seed, SLOW_RUNS)
    return {
        "label": label,
        "result": native[0],
        "agree": agree,
        "native": native_time,
        "general": general_time,
        "pure": pure_time,
        "outputs": outputs_between(start, native[1]),
        "start": start,
        "end": native[1],
    }


def main():
    rows = []
    for arguments in PARAMETER_SETS:
        rows.append(measure(
            f"estimate {arguments}",
            lambda: Velmora.Velmora_Percentage(*arguments, True),
            lambda: pure.Velmora_Percentage(*arguments, True),
        ))
    search = measure(
        f"search {SEARCH[3:]}, {len(CANDIDATES)} candidates",
        lambda: Velmora.Velmora_Optimal_Base_Unit(*SEARCH),
        lambda: pure.Velmora_Optimal_Base_Unit(*SEARCH),
    )
    rows.append(search)
    with tempfile.TemporaryDirectory() as folder:
        generate = bare_generator(folder)
        for row in rows:
            row["floor"] = floor_time(generate, row["start"], row["end"], row["outputs"])

    header = (f"{'':46} {'result':>14} {'native':>10} {'general':>10} {'python':>10} {'floor':>10}"
              f" {'python/':>8} {'general/':>8} {'native/':>7} {'same':>5}")
    print(header)
    print(f"{'':46} {'':>14} {'ms':>10} {'ms':>10} {'ms':>10} {'ms':>10} {'native':>8} {'native':>8} {'floor':>7}")
    for row in rows:
        print(f"{row['label']:46} {str(row['result']):>14} {row['native'] * 1e3:10.2f} {row['general'] * 1e3:10.1f}"
              f" {row['pure'] * 1e3:10.1f} {row['floor'] * 1e3:10.2f} {row['pure'] / row['native']:8.0f}"
              f" {row['general'] / row['native']:8.0f} {row['native'] / row['floor']:7.2f} {'yes' if row['agree'] else 'NO':>5}")
    print(f"(floor: {', '.join(str(row['outputs']) for row in rows)} outputs of the bare generator)")

    targets = [
        ("native at least 100 times faster than plain Python on every set",
         all(row["pure"] / row["native"] >= 100 for row in rows[:-1])),
        ("search over ten candidates at least 100 times faster than plain Python",
         search["pure"] / search["native"] >= 100),
        ("native within 3 times the floor on every set", all(row["native"] / row["floor"] <= 3 for row in rows[:-1])),
    ]
    for text, met in targets:
        print(f"{'met    ' if met else 'MISSED '} {text}")
    if not all(row["agree"] for row in rows):
        print("the engines disagree")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
