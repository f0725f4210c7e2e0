"""Time per estimate of the planning tools, side by side in one run.

For each parameter set: the module's native engine on every instruction set this machine
runs (VELMORA_NATIVE_ISA, one process per set, since the engine chooses once per process),
its general engine (forced by putting a Python wrapper around the namespace's
`Velmora_Simulator`) and a plain Python transcription of the tools (pure_python_planning.py),
all from the same generator state, checked to give the same estimate and leave the same
state, and each timed the same number of times. Then the base unit search over ten
candidates.

Two floors, compiled here with the module's flags (bare_generator.cpp) and checked to end in
the state the estimate left: the scalar generator producing the same 32-bit outputs one by
one, and the best vector kernels producing the same accepted spins. Beside them, the vector
kernels with each spin put through the ladder's step rule alone (one comparison and one
conditional move, each waiting for the last): the least a chase that visits its spins one by
one can cost. Each floor is timed in step with each native estimate (floor, estimate, floor,
in turn), and a ratio to a floor is the median of the ratios of those pairs, so that load from
other work on the machine falls on both sides alike. Each set whose amounts need rounding at
each use is marked against its target beside the step-rule floor on its own line.

Each time is the processor time of this thread (time.thread_time); a time shown is the best
of its runs. Exits non-zero when the engines disagree.
"""

import os

# Velmora imports numpy, whose BLAS keeps worker threads that spin on the second core for a
# while; nothing here uses them, and on a two-core machine they slow what is being timed.
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

import contextlib  # noqa: E402
import ctypes  # noqa: E402
import io  # noqa: E402
import pickle
import random
import statistics
import subprocess
import sys
import tempfile
import time
import types
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent

# The host modules Velmora binds at load; the search asks the host for its candidates.
CANDIDATES = [0.5, 1, 1.5, 2, 2.5, 3, 4, 5, 7.5, 10]
host = types.ModuleType("Kestrine")
host.get_base_units = lambda casino, table, currency: CANDIDATES
sys.modules["Kestrine"] = host
sys.modules.setdefault("Stavorn", types.ModuleType("Stavorn"))

import Velmora  # noqa: E402

# The plain reference solvers and transcriptions the bench measures against live with the tests.
sys.path[:0] = [str(HERE.parent / "tests"), str(HERE.parent / "tests" / "reference")]
import pure_python_planning as pure  # noqa: E402
from native_build import build_shared, compiler  # noqa: E402

# Every stake and credit of these moves a balance by the same number of cents.
WHOLE_CENT_SETS = [
    (1, 100, 10, 50),
    (0.5, 100, 20, 100),
    (1, 1000, 100, 500),
    (0.1, 50, 5, 50),
]
# These need rounding at each use: their stakes and credits land on or near ties. The last two
# start from a balance of 10,000, with more balances between the limits than a table per
# balance of every move would keep.
ROUNDED_SETS = [
    (0.125, 100, 10, 50),
    (2.675, 1000, 100, 500),
    (0.015, 100, 10, 50),
    (0.005, 100, 10, 50),
    (0.125, 10000, 1000, 5000),
    (2.675, 10000, 1000, 5000),
]
PARAMETER_SETS = WHOLE_CENT_SETS + ROUNDED_SETS
SEARCH = ("casino", "table", "EUR", 100, 10, 50)
SEED = 2024
# Runs of each engine, and pairs of each native engine with its floors.
RUNS = 5
INSTRUCTION_SETS = ["scalar", "avx2", "avx512"]

# Targets, on the best instruction set.
PYTHON_FACTOR = 500
VECTOR_FLOOR_FACTOR = 2
STEP_RULE_FACTOR = 1.5
# The scalar engine before the vector kernels ran 2.1 to 2.3 times the scalar floor.
SCALAR_BEFORE = 2.3


def rows():
    found = [(f"estimate {arguments}", "estimate", arguments) for arguments in PARAMETER_SETS]
    found.append((f"search {SEARCH[3:]}, {len(CANDIDATES)} candidates", "search", SEARCH))
    return found


def call_of(kind, arguments, tools):
    if kind == "estimate":
        return lambda: tools.Velmora_Percentage(*arguments, True)
    return lambda: tools.Velmora_Optimal_Base_Unit(*arguments)


def timed(call):
    """The time of `call()` from the seeded generator, its result and the state it leaves."""
    random.seed(SEED)
    with contextlib.redirect_stdout(io.StringIO()):
        start = time.thread_time()
        result = call()
        elapsed = time.thread_time() - start
    return elapsed, (result, random.getstate())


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


def build_floors(folder) -> Path:
    if compiler() is None:
        sys.exit("a C++ compiler that takes GCC-style options is needed to build the floors")
    native = ROOT / "strategy" / "native"
    sources = [HERE / "bare_generator.cpp", native / "instruction_set.cpp"] + sorted(native.glob("spin_kernels*.cpp"))
    return build_shared(sources, Path(folder) / "bare_generator.so")


def floors(library):
    functions = ctypes.CDLL(str(library))
    state = [ctypes.POINTER(ctypes.c_uint), ctypes.POINTER(ctypes.c_int), ctypes.c_longlong]
    for name in ("velmora_bare_generator", "velmora_vector_spins", "velmora_stepped_spins", "velmora_count_spins"):
        getattr(functions, name).argtypes = state
    functions.velmora_bare_generator.restype = ctypes.c_uint
    functions.velmora_vector_spins.restype = ctypes.c_uint
    functions.velmora_stepped_spins.restype = ctypes.c_uint
    functions.velmora_count_spins.restype = ctypes.c_longlong
    return functions


class Floor:
    """One floor function from a fixed start state, checked to reach the estimate's end state."""

    def __init__(self, function, start, end, amount):
        self.function, self.start, self.end, self.amount = function, start, end, amount
        self.words = (ctypes.c_uint * 624)()
        self.index = ctypes.c_int()

    def time(self):
        self.words[:] = self.start[1][:624]
        self.index.value = self.start[1][624]
        began = time.thread_time()
        self.function(self.words, ctypes.byref(self.index), self.amount)
        elapsed = time.thread_time() - began
        assert (tuple(self.words) + (self.index.value,)) == self.end[1], "a floor did not reach the estimate's state"
        return elapsed


def native_measurements(library):
    """Run in a process of its own with VELMORA_NATIVE_ISA set: each row's native runs, each
    between two runs of each floor, and what the estimate did to the generator."""
    measured = []
    functions = floors(library)
    for label, kind, arguments in rows():
        call = call_of(kind, arguments, Velmora)
        random.seed(SEED)
        start = random.getstate()
        result, end = outcome(call)
        outputs = outputs_between(start, end)
        words = (ctypes.c_uint * 624)(*start[1][:624])
        index = ctypes.c_int(start[1][624])
        spins = functions.velmora_count_spins(words, ctypes.byref(index), outputs)
        scalar = Floor(functions.velmora_bare_generator, start, end, outputs)
        vector = Floor(functions.velmora_vector_spins, start, end, spins)
        stepped = Floor(functions.velmora_stepped_spins, start, end, spins)
        pairs = []
        for _ in range(RUNS):
            before = (scalar.time(), vector.time(), stepped.time())
            native, seen = timed(call)
            assert seen == (result, end), "the native engine answered differently from one run to the next"
            after = (scalar.time(), vector.time(), stepped.time())
            pairs.append((native, *(min(first, second) for first, second in zip(before, after))))
        measured.append({"result": result, "end": end, "outputs": outputs, "spins": spins, "pairs": pairs})
    return measured


def supported_sets(library):
    """The instruction sets the engine runs here: scalar, and the vector sets up to the best
    one (the engine takes AVX-512 only where AVX2 runs too)."""
    return INSTRUCTION_SETS[: floors(library).velmora_best_vector_set() + 1]


def measure_sets(names, library):
    per_set = {}
    for name in names:
        completed = subprocess.run(
            [sys.executable, __file__, "--native-only", str(library)],
            capture_output=True,
            check=True,
            env={**os.environ, "VELMORA_NATIVE_ISA": name},
        )
        per_set[name] = pickle.loads(completed.stdout)
    return per_set


def main():
    if sys.argv[1:2] == ["--native-only"]:
        sys.stdout.buffer.write(pickle.dumps(native_measurements(sys.argv[2])))
        return 0

    with tempfile.TemporaryDirectory() as folder:
        library = build_floors(folder)
        names = supported_sets(library)
        per_set = measure_sets(names, library)
    best = names[-1]

    table = []
    for number, (label, kind, arguments) in enumerate(rows()):
        native_call = call_of(kind, arguments, Velmora)
        pure_call = call_of(kind, arguments, pure)
        native = outcome(native_call)
        general_times, pure_times, outcomes = [], [], []
        for _ in range(RUNS):
            with general_engine():
                elapsed, general = timed(native_call)
            general_times.append(elapsed)
            elapsed, plain = timed(pure_call)
            pure_times.append(elapsed)
            outcomes += [general, plain]
        agree = all(seen == native for seen in outcomes) and all(
            (per_set[name][number]["result"], per_set[name][number]["end"]) == native for name in names
        )
        table.append(
            {
                "label": label,
                "result": native[0],
                "agree": agree,
                "general": min(general_times),
                "pure": min(pure_times),
                "paths": {name: per_set[name][number] for name in names},
            }
        )

    def path_figures(row, name):
        measured = row["paths"][name]
        pairs = measured["pairs"]
        native = min(native for native, _, _, _ in pairs)
        return {
            "native": native,
            "ns": native / measured["spins"] * 1e9,
            "pure": row["pure"] / native,
            "general": row["general"] / native,
            "scalar": statistics.median(native / scalar for native, scalar, _, _ in pairs),
            "vector": statistics.median(native / vector for native, _, vector, _ in pairs),
            "stepped": statistics.median(stepped / vector for _, _, vector, stepped in pairs),
            "step_rule": statistics.median(native / stepped for native, _, _, stepped in pairs),
            "scalar_ns": min(scalar for _, scalar, _, _ in pairs) / measured["spins"] * 1e9,
            "vector_ns": min(vector for _, _, vector, _ in pairs) / measured["spins"] * 1e9,
            "stepped_ns": min(stepped for _, _, _, stepped in pairs) / measured["spins"] * 1e9,
        }

    print(f"{RUNS} runs of every engine; floors timed in step with each native run. Vector floor: {best}.")
    print(
        f"{'':46} {'result':>12} {'spins':>9} {'python':>9} {'general':>9} {'scalar floor':>13}"
        f" {'vector floor':>13} {'step rule':>10} {'step rule/':>11} {'same':>5}"
    )
    print(
        f"{'':46} {'':>12} {'':>9} {'ms':>9} {'ms':>9} {'ns/spin':>13} {'ns/spin':>13} {'ns/spin':>10} {'vector':>11}"
    )
    for row in table:
        first = row["paths"][best]
        figures = path_figures(row, best)
        print(
            f"{row['label']:46} {str(row['result']):>12} {first['spins']:9} {row['pure'] * 1e3:9.1f}"
            f" {row['general'] * 1e3:9.1f} {figures['scalar_ns']:13.2f} {figures['vector_ns']:13.2f}"
            f" {figures['stepped_ns']:10.2f} {figures['stepped']:11.2f} {'yes' if row['agree'] else 'NO':>5}"
        )
    print()
    print(
        f"{'native engine':46} {'set':>7} {'ms':>8} {'ns/spin':>8} {'python/':>8} {'general/':>9}"
        f" {'/scalar':>8} {'/vector':>8} {'/step':>8}"
    )
    print(f"{'':46} {'':>7} {'':>8} {'':>8} {'native':>8} {'native':>9} {'floor':>8} {'floor':>8} {'rule':>8}")
    for row in table:
        for name in names:
            figures = path_figures(row, name)
            print(
                f"{row['label']:46} {name:>7} {figures['native'] * 1e3:8.2f} {figures['ns']:8.2f}"
                f" {figures['pure']:8.0f} {figures['general']:9.0f} {figures['scalar']:8.2f} {figures['vector']:8.2f}"
                f" {figures['step_rule']:8.2f}"
            )

    estimates, search = table[:-1], table[-1]
    rounded = [row for row, arguments in zip(estimates, PARAMETER_SETS) if arguments in ROUNDED_SETS]
    targets = [
        (
            f"native ({best}) at least {PYTHON_FACTOR} times faster than plain Python on every set",
            all(path_figures(row, best)["pure"] >= PYTHON_FACTOR for row in estimates),
        ),
        (
            f"search over ten candidates ({best}) at least {PYTHON_FACTOR} times faster than plain Python",
            path_figures(search, best)["pure"] >= PYTHON_FACTOR,
        ),
        (
            f"native ({best}) within {VECTOR_FLOOR_FACTOR} times the vector floor on every set",
            all(path_figures(row, best)["vector"] <= VECTOR_FLOOR_FACTOR for row in estimates),
        ),
        (
            f"scalar native within {SCALAR_BEFORE} times the scalar floor on every set (no slower than before)",
            all(path_figures(row, "scalar")["scalar"] <= SCALAR_BEFORE for row in estimates),
        ),
    ]
    targets += [
        (
            f"native ({best}) within {STEP_RULE_FACTOR} times the step-rule floor on the rounded-unit {row['label']}:"
            f" {path_figures(row, best)['step_rule']:.2f}",
            path_figures(row, best)["step_rule"] <= STEP_RULE_FACTOR,
        )
        for row in rounded
    ]
    for text, met in targets:
        print(f"{'met    ' if met else 'MISSED '} {text}")
    if not all(row["agree"] for row in table):
        print("the engines disagree")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
