"""The native engine of the goal probability estimate, held against the general engine.

`Velmora_Percentage` plays its chases natively only while the namespace's `Velmora_Simulator`
is the module's own function; wrapping it in a Python function therefore forces the general
engine, chase by chase on Python objects, onto the very same generator. Both must give the
same estimate and leave the generator in the same state.

Which engine ran is seen through `sys.monitoring`: the general engine calls
`random.Random.choice` once a spin, the native engine never does.
"""

import _random
import ctypes
import ctypes.util
import os
import pickle
import platform
import random
import signal
import subprocess
import sys
import textwrap
import types
from decimal import Decimal
from fractions import Fraction
from pathlib import Path

import numpy as np
import pytest
from leak_check import assert_no_leak, fresh
from native_build import build_shared, compiler

import Velmora

NAN = float("nan")
INF = float("inf")
ROOT = Path(__file__).resolve().parent.parent


@pytest.fixture
def general(monkeypatch):
    """Runs `call()` with the general engine forced."""
    own = Velmora.Velmora_Simulator

    def run(call):
        with monkeypatch.context() as patch:
            patch.setattr(Velmora, "Velmora_Simulator", lambda *arguments: own(*arguments))
            return call()

    return run


@pytest.fixture
def python_spins():
    """Counts the calls of the library's `random.Random.choice` (or of the stand-in code
    that a test puts in its place) made from now on."""
    # The first native estimate of a process vouches for the library by drawing spins through
    # its functions; that is done before counting starts.
    Velmora.Velmora_Percentage(1, 10, 1, 1, True)
    monitoring = sys.monitoring
    tool = next(i for i in range(6) if monitoring.get_tool(i) is None)
    monitoring.use_tool_id(tool, "velmora native engine tests")
    counter = types.SimpleNamespace(count=0)

    def started(code, offset):
        counter.count += 1

    codes = [random.Random.choice.__code__, _choice_on_36_pockets.__code__]
    monitoring.register_callback(tool, monitoring.events.PY_START, started)
    for code in codes:
        monitoring.set_local_events(tool, code, monitoring.events.PY_START)
    yield counter
    for code in codes:
        monitoring.set_local_events(tool, code, 0)
    monitoring.register_callback(tool, monitoring.events.PY_START, None)
    monitoring.free_tool_id(tool)


def estimate(seed, arguments, generator=random, quiet=True):
    generator.seed(seed)
    result = Velmora.Velmora_Percentage(*arguments, quiet)
    return type(result), result, generator.getstate()


# Chosen by hand: the kinds of amount the host passes, values whose rounding is delicate,
# limits that stop every chase at once, and the edges of what the native engine takes on.
HAND_PICKED = [
    (1, 100, 10, 50),
    (0.5, 100.0, 20, 100),
    (0.125, 50, 5.005, 20.335),  # a stake of an odd eighth: every stake is a rounding tie
    (2.675, 100, 30, 60),  # 2.675 is 2.67499999999999982...
    (0.375, 10, 2.5, 4.135),
    (1.005, 20, 3, 6),
    (1 / 3, 10, 2, 3),
    (0.1, 5, 0.3, 0.7),
    (0.005, 1, 0.05, 0.1),
    (1, 100.0, 10, 50),
    (1.0, 100, 10, 50),
    (2, 100, 10.5, 50),
    (1, 100, 10, 50.5),
    (1, 100, 0.004, 50),  # the goal rounds to 0
    (1, 100, -5, 50),
    (1, 100, 10, 0),  # loss limits below the bet
    (1, 100, 10, 0.994),
    (2.5, 100, 10, 2.49),
    (0, 100, 10, 50),  # a base unit of 0: only 36 misses end a chase
    (0.004, 100, 1, 5),
    (-1, 100, 10, 50),  # negative amounts
    (-0.5, 100, 3, 5),
    (1, -20, 5, 10),
    (1, 100, 5, -3),
    (0.25, -0.125, 1, 2),
    (-0.0, -0.0, 0.0, 0.0),
    (NAN, 100, 10, 50),
    (1, NAN, 10, 50),
    (1, 100, NAN, 50),
    (1, 100, 10, NAN),
    (INF, 100, 10, 50),
    (-INF, 100, 10, 50),
    (1, INF, 10, 50),
    (1, -INF, 10, 50),
    (1, 100, INF, 5),
    (1, 100, -INF, 50),
    (1, 100, 10, INF),
    (1, 100, 10, -INF),
    (2**36, 2**36, 2**36, 2**36),  # the largest amounts the native engine takes
    (2.0**35 + 0.5, 2.0**36, 2**36, 2**36),
    (1.5, 2.0**36 - 0.01, 3, 2**36),
    (2**36 + 1, 2**40, 2**37, 2**38),  # just beyond
    (1, 10**20, 5, 40),
    (0.5, 1e15, 2, 4),
    (0.125, 10000, 1, 6000),  # more balances between the limits than the graph of rounded moves holds
]


def generated_sets(count):
    """Amounts drawn from pools of awkward values, goals and limits a few units wide."""
    draw = random.Random(20240517)
    units = [1, 2, 3, 0.5, 0.1, 0.25, 0.125, 0.375, 0.625, 2.675, 1.005, 4.135, 0.05, 1 / 3, 0.3, -1, -0.25]
    balances = [0, 10, 20, 100, 100.0, 99.995, 1.1, -20, 10**6, 2.675, 0.125, 1e6 + 0.01, 37.5]
    sets = []
    for _ in range(count):
        unit = draw.choice(units)
        goal = draw.choice([unit * m for m in (1, 2, 3, 5)] + [0.004, 0, -1, 2.675, 1.125, 0.3])
        max_loss = draw.choice([unit * m for m in (0, 1, 2, 4, 8)] + [0.994, 4.135, 20.335, -3, 1.115])
        sets.append((unit, draw.choice(balances), goal, max_loss))
    return sets


PARAMETER_SETS = HAND_PICKED + generated_sets(240)


def seeded_state(seed):
    random.seed(seed)
    return random.getstate()


_general_estimates = {}


def general_estimate(state, arguments):
    """The general engine's estimate from `state`, as (type name, estimate, state left); each
    one worked out once, since the tests for every instruction set hold theirs against it."""
    key = (state, repr(arguments))
    if key not in _general_estimates:
        own = Velmora.Velmora_Simulator
        Velmora.Velmora_Simulator = lambda *arguments: own(*arguments)
        try:
            random.setstate(state)
            result = Velmora.Velmora_Percentage(*arguments, True)
        finally:
            Velmora.Velmora_Simulator = own
        _general_estimates[key] = (type(result).__name__, result, random.getstate())
    return _general_estimates[key]


@pytest.mark.parametrize(
    "seed, arguments", [(1000 + i, arguments) for i, arguments in enumerate(PARAMETER_SETS)], ids=repr
)
def test_native_estimate_equals_the_general_one(seed, arguments):
    native = estimate(seed, arguments)
    assert (native[0].__name__,) + native[1:] == general_estimate(seeded_state(seed), arguments)
    assert native[0] is float


@pytest.mark.parametrize("seed", [3, 17, 2**31 + 5, 123456789])
@pytest.mark.parametrize("arguments", [(1, 20, 2, 3), (0.125, 10, 0.5, 1), (2.675, 30, 5.35, 8.025), (0.1, 5, 0.5, 1)])
def test_native_estimate_equals_the_general_one_for_other_seeds(general, seed, arguments):
    assert estimate(seed, arguments) == general(lambda: estimate(seed, arguments))


def test_the_progress_line_is_the_same(general, capsys):
    native = estimate(5, (0.5, 10, 1, 2), quiet=False)
    native_output = capsys.readouterr().out
    assert native == general(lambda: estimate(5, (0.5, 10, 1, 2), quiet=False))
    assert native_output == capsys.readouterr().out == "Please wait while calculating the probability ...\n"


def test_simulator_runs_between_estimates_stay_in_step(general):
    def play():
        random.seed(77)
        seen = []
        for step in [
            lambda: Velmora.Velmora_Simulator(1, 100, 10, 50),
            lambda: Velmora.Velmora_Percentage(0.5, 20, 2, 3, True),
            lambda: random.gauss(0, 1),  # leaves its second value cached in the generator
            lambda: Velmora.Velmora_Simulator(0.125, 50, 5.005, 20.335),
            lambda: Velmora.Velmora_Percentage(2.675, 30, 5.35, 8.025, True),
            lambda: random.gauss(0, 1),
            lambda: Velmora.Velmora_Percentage(1, 20, 2, 3, True),
            lambda: random.random(),
            lambda: Velmora.Velmora_Simulator(1, 100, 10, 50),
        ]:
            seen.append(step())
            seen.append(random.getstate())
        return seen

    assert play() == general(play)


@pytest.mark.parametrize(
    "arguments",
    [
        (1, 100, 10, 50),
        (0.125, 50, 5.005, 20.335),
        (2.675, 100, 30, 60),
        (1, 100.0, 10, 50.5),
        (-0.5, 100, 3, 5),
        (2**36, 2**36, 2**36, 2**36),
    ],
    ids=repr,
)
def test_plain_amounts_run_natively(general, python_spins, arguments):
    estimate(1, arguments)
    assert python_spins.count == 0
    general(lambda: estimate(1, arguments))
    assert python_spins.count > 0


@pytest.mark.parametrize(
    "arguments",
    [
        (Decimal("0.5"), Decimal("10"), Decimal("1"), Decimal("2")),
        (Fraction(1, 2), 10, 1, 2),
        (True, 10, 1, 2),
        (np.float64(0.5), 10.0, 1.0, 2.0),
        (1, 10**20, 2, 3),
        (2**36 + 1, 2**37, 2**36, 2**37),
        (1, 100, INF, 5),
    ],
    ids=repr,
)
def test_other_amounts_are_left_to_the_general_engine(python_spins, arguments):
    estimate(1, arguments)
    assert python_spins.count > 0


@pytest.mark.parametrize("arguments", [(1, 100, 0, 50), (1, 100, 10, 0), (NAN, 100, 10, 50), (1, INF, 10, 5)])
def test_no_engine_spins_when_the_first_test_fails(general, python_spins, arguments):
    assert estimate(1, arguments) == general(lambda: estimate(1, arguments))
    assert python_spins.count == 0


class Overriding(random.Random):
    def random(self):
        return super().random()


class Plain(random.Random):
    pass


def _choice_on_36_pockets(self, seq):
    return seq[self._randbelow(len(seq) - 1)]


def _module_subclass(patch):
    view = type("View", (types.ModuleType,), {})("random")
    view.__dict__.update(random.__dict__)
    patch.setattr(Velmora, "random", view)


def _instance_getrandbits(patch):
    # Through the instance dict, so that undoing it removes the attribute again.
    real = _random.Random.getrandbits
    patch.setitem(random._inst.__dict__, "getrandbits", lambda k: real(random._inst, k) ^ 1)


# Each changes what `random.choice(range(37))` does, or might do, so the native engine must
# step aside; most change the numbers drawn, so a native answer would differ.
CHANGED_GENERATORS = {
    "namespace random is a module subclass": _module_subclass,
    "namespace random is another object": lambda patch: patch.setattr(
        Velmora, "random", types.SimpleNamespace(choice=random.choice)
    ),
    "class _randbelow replaced": lambda patch: patch.setattr(
        random.Random, "_randbelow", random.Random._randbelow_without_getrandbits
    ),
    "instance getrandbits": _instance_getrandbits,
    "C getrandbits replaced": lambda patch: patch.setattr(
        _random.Random, "getrandbits", lambda self, k, real=_random.Random.getrandbits: real(self, k) ^ 1
    ),
    "choice code replaced": lambda patch: patch.setattr(
        random.Random.choice, "__code__", _choice_on_36_pockets.__code__
    ),
    "len shadowed in the library": lambda patch: patch.setattr(random, "len", lambda seq: 18, raising=False),
    "generator overrides random()": lambda patch: patch.setattr(random, "choice", Overriding(1).choice),
}


@pytest.mark.parametrize("change", CHANGED_GENERATORS, ids=str)
def test_a_changed_generator_is_left_to_the_general_engine(monkeypatch, general, python_spins, change):
    CHANGED_GENERATORS[change](monkeypatch)
    generator = getattr(random.choice, "__self__", random)
    arguments = (0.5, 20, 2, 3)
    native = estimate(9, arguments, generator)
    assert python_spins.count > 0
    assert native == general(lambda: estimate(9, arguments, generator))


@pytest.mark.parametrize("generator_class", [random.Random, Plain])
def test_another_untouched_generator_is_played_natively(monkeypatch, general, python_spins, generator_class):
    generator = generator_class(3)
    monkeypatch.setattr(random, "choice", generator.choice)
    module_state = random.getstate()
    arguments = (0.5, 20, 2, 3)
    native = estimate(4, arguments, generator)
    assert python_spins.count == 0
    assert random.getstate() == module_state
    assert native == general(lambda: estimate(4, arguments, generator))


class CollidingKey:
    """A dict key that hashes like the str `name`, so that a lookup of `name` may compare with
    it; once armed, comparison number `at` runs `action`."""

    def __init__(self, name, at, action):
        self.name, self.at, self.action = name, at, action
        self.countdown = None

    def __hash__(self):
        return hash(self.name)

    def __eq__(self, other):
        if self.countdown is not None:
            self.countdown -= 1
            if self.countdown == 0:
                self.countdown = None
                self.action()
        return False


def _estimate_that_frees_its_generator(where):
    """The namespace's `random.choice` is the only reference to its generator, and a lookup in
    the generator's dict (of `_randbelow`) or in the module namespace (of `Velmora_Simulator`)
    puts the library's `choice` back, which frees the generator. A new generator in another
    state is made right after and takes the freed memory, so that a use of the freed one shows
    in the numbers even without the sanitizer."""
    library_choice = random.choice
    successors = []

    def put_back():
        random.choice = library_choice
        successors.append(random.Random(99))

    generator = random.Random(3)
    if where == "generator":
        key = CollidingKey("_randbelow", 1, put_back)
        vars(generator)[key] = 1
    else:
        # The estimate looks the simulator up once to see whether the engine may play at all,
        # then again before each batch: the second lookup is the one that frees. The key goes
        # in ahead of the simulator's own entry, so that a lookup compares with it first.
        key = CollidingKey("Velmora_Simulator", 2, put_back)
        namespace = vars(Velmora)
        simulator = namespace.pop("Velmora_Simulator")
        namespace[key] = 1
        namespace["Velmora_Simulator"] = simulator
    random.choice = generator.choice
    del generator
    key.countdown = key.at
    random.seed(5)
    try:
        return Velmora.Velmora_Percentage(0.125, 100, 10, 50, True), random.getstate()
    finally:
        key.countdown = None
        random.choice = library_choice
        vars(Velmora).pop(key, None)


@pytest.mark.parametrize("where", ["generator", "namespace"])
def test_a_lookup_that_frees_the_generator_cannot_crash_the_estimate(general, where):
    native = _estimate_that_frees_its_generator(where)
    assert native == general(lambda: _estimate_that_frees_its_generator(where))


# The library's own choice with one change: the same names, globals and calls to the
# generator, other numbers. The engine learns the library's functions at the first estimate of
# a process, so each case runs in a new one, changed before that.
PATCHED_CHOICE = "return seq[self._randbelow(len(seq)) - 1]"
PATCHED_LIBRARIES = {
    "random.py patched before the module loads": """
        sys.path.insert(0, {directory!r})
        import random
        assert random.__file__ == {directory!r} + "/random.py"
    """,
    "choice code swapped before the first estimate": f"""
        import random
        def choice(self, seq):
            {PATCHED_CHOICE}
        random.Random.choice.__code__ = choice.__code__.replace(co_qualname="Random.choice")
    """,
    # The library's own failure in the check only keeps the native engine out.
    "choice that fails on every generator but the shared one": """
        import random
        def choice(self, seq):
            if self is not _inst:
                raise LookupError("not the shared generator")
            return seq[self._randbelow(len(seq))]
        random.Random.choice.__code__ = choice.__code__.replace(co_qualname="Random.choice")
    """,
}


@pytest.mark.parametrize("patch", PATCHED_LIBRARIES.values(), ids=PATCHED_LIBRARIES.keys())
def test_a_library_patched_before_the_first_estimate_is_left_to_the_general_engine(tmp_path, patch):
    source = Path(random.__file__).read_text()
    assert source.count("return seq[self._randbelow(len(seq))]") == 1
    (tmp_path / "random.py").write_text(source.replace("return seq[self._randbelow(len(seq))]", PATCHED_CHOICE))
    code = textwrap.dedent(patch.format(directory=str(tmp_path))) + textwrap.dedent(
        """
        import types
        for name in ("Kestrine", "Stavorn"):
            sys.modules[name] = types.ModuleType(name)
        import Velmora

        def estimate():
            random.seed(9)
            return Velmora.Velmora_Percentage(0.5, 20, 2, 3, True), random.getstate()

        native = estimate()
        own = Velmora.Velmora_Simulator
        Velmora.Velmora_Simulator = lambda *arguments: own(*arguments)
        print(native == estimate())
        """
    )
    result = subprocess.run(
        [sys.executable, "-c", "import sys\n" + code], capture_output=True, text=True, timeout=300, cwd=tmp_path
    )
    assert result.returncode == 0, result.stderr
    assert result.stdout == "True\n"


@pytest.fixture
def rounding_upward():
    """The processor rounds upward, as a library that calls fesetround(FE_UPWARD) leaves it."""
    upward = {"x86_64": 0x800, "AMD64": 0x800, "aarch64": 0x400000, "arm64": 0x400000}.get(platform.machine())
    library = ctypes.util.find_library("m") or ctypes.util.find_library("c")
    if upward is None or library is None or os.name != "posix":
        pytest.skip("needs the C library's fesetround and this machine's FE_UPWARD")
    fenv = ctypes.CDLL(library)
    previous = fenv.fegetround()
    assert fenv.fesetround(upward) == 0
    try:
        yield
    finally:
        fenv.fesetround(previous)


def test_a_changed_rounding_mode_is_left_to_the_general_engine(general, python_spins, rounding_upward):
    arguments = (0.125, 100, 10, 50)
    native = estimate(8, arguments)
    assert python_spins.count > 0
    assert native == general(lambda: estimate(8, arguments))


class Interrupted(Exception):
    pass


@pytest.mark.skipif(not hasattr(signal, "setitimer"), reason="needs an interval timer")
def test_an_interrupt_stops_a_long_estimate_after_whole_chases():
    # A base unit of 0: every chase runs until 36 misses in a row, so an estimate takes
    # millions of spins and several signal checks.
    arguments = (0, 100, 10, 50)

    def interrupt(signum, frame):
        raise Interrupted

    previous = signal.signal(signal.SIGALRM, interrupt)
    try:
        for attempt in range(50):
            random.seed(attempt)
            start = random.getstate()
            try:
                # Armed inside the try: on a busy machine the timer can run out before the
                # estimate has even begun (which leaves the generator where it was).
                signal.setitimer(signal.ITIMER_REAL, 0.001 * (1 + attempt % 6))
                Velmora.Velmora_Percentage(*arguments, True)
            except Interrupted:
                if random.getstate() != start:
                    break
            finally:
                signal.setitimer(signal.ITIMER_REAL, 0)
        else:
            pytest.fail("the estimate was never interrupted")
    finally:
        signal.signal(signal.SIGALRM, previous)
    stopped = random.getstate()

    random.setstate(start)
    for chases in range(1, 10001):
        Velmora.Velmora_Simulator(*arguments)
        if random.getstate() == stopped:
            break
    else:
        pytest.fail("the generator was left between two chases")
    assert chases < 10000


# The first estimate of a process vouches for the `random` library by drawing spins through
# its code; a signal handler may run in the middle of that, and what it raises must reach the
# caller as it would from the simulator. The delays spread the alarm over the first estimate.
FIRST_ESTIMATE_ALARM = """
import signal, sys, types
for name in ("Kestrine", "Stavorn"):
    sys.modules[name] = types.ModuleType(name)
import Velmora

class Alarm(Exception):
    pass

fired = []
def alarm(signum, frame):
    fired.append(signum)
    raise Alarm

signal.signal(signal.SIGALRM, alarm)
try:
    signal.setitimer(signal.ITIMER_REAL, float(sys.argv[1]))
    while not fired:
        Velmora.Velmora_Percentage(0.5, 100.0, 5.0, 20.0, True)
    print("lost")
except Alarm:
    print("raised")
"""


@pytest.mark.skipif(not hasattr(signal, "setitimer"), reason="needs an interval timer")
def test_a_signal_handler_s_exception_in_the_first_estimate_reaches_the_caller():
    delays = [0.0001 * step for step in range(1, 25, 2)]
    processes = [
        subprocess.Popen([sys.executable, "-c", FIRST_ESTIMATE_ALARM, str(delay)], stdout=subprocess.PIPE, text=True)
        for delay in delays
    ]
    outcomes = [process.communicate(timeout=120)[0] for process in processes]
    assert all(process.returncode == 0 for process in processes)
    assert outcomes == ["raised\n"] * len(delays)


def test_the_native_estimate_leaks_no_references():
    arguments = [fresh(value) for value in (0.5, 20.0, 2.0, 3.0)]
    assert_no_leak(lambda: Velmora.Velmora_Percentage(*arguments, True), arguments, window=60)


def compile_probe(folder, probe, *engine_sources):
    """A test probe and the engine sources it needs, built with the module's optimisation and
    floating-point flags."""
    if compiler() is None:
        pytest.skip("needs a C++ compiler that takes GCC-style options")
    sources = [ROOT / "tests" / (probe + ".cpp")] + [ROOT / "strategy" / "native" / s for s in engine_sources]
    return ctypes.CDLL(str(build_shared(sources, folder / (probe + ".so"))))


@pytest.fixture(scope="module")
def native_round(tmp_path_factory):
    """The engine's round(x, 2), compiled from its header on its own."""
    probe = compile_probe(tmp_path_factory.mktemp("probe"), "native_round_probe").velmora_round_two_decimals
    pointer = np.ctypeslib.ndpointer

    probe.argtypes = [pointer(np.float64), pointer(np.float64), pointer(np.uint8), ctypes.c_long]
    probe.restype = None

    def rounded(values):
        values = np.ascontiguousarray(values, dtype=np.float64)
        results = np.zeros_like(values)
        answered = np.zeros(values.shape, dtype=np.uint8)
        probe(values, results, answered, len(values))
        return results, answered.astype(bool)

    return rounded


def _neighbours(centres, ulps):
    """Each centre and the doubles up to `ulps` steps either side of it."""
    found = [centres]
    up = down = centres
    for _ in range(ulps):
        up = np.nextafter(up, INF)
        down = np.nextafter(down, -INF)
        found += [up, down]
    return np.concatenate(found)


def awkward_values():
    draw = np.random.default_rng(7)
    eighths = (2 * np.arange(0, 40000) + 1) / 8.0  # exact ties at two decimals
    near_ties = (np.arange(0, 100000) + 0.5) / 100.0  # the doubles nearest k/100 + 0.005
    big_ties = (draw.integers(0, 2**45, 20000) + 0.5) / 100.0
    bits = draw.integers(0, 2**63, 200000, dtype=np.int64).view(np.float64)
    values = np.concatenate(
        [
            _neighbours(eighths, 3),
            _neighbours(near_ties, 4),
            _neighbours(big_ties, 2),
            _neighbours(np.array([4.5e13, 2.0**52, 0.005, 1e-300, 5e-324, 2.2250738585072014e-308]), 3),
            draw.uniform(-1e4, 1e4, 200000),
            draw.uniform(-4.6e13, 4.6e13, 50000),
            10.0 ** draw.uniform(-320, 20, 50000),
            bits[np.isfinite(bits)],
            [0.0, 2.675, 4.135, 1.005, 0.125, 0.375, 1e15, 1e300, INF, NAN],
        ]
    )
    return np.concatenate([values, -values])


def test_native_round_is_the_builtin_round(native_round):
    values = awkward_values()
    results, answered = native_round(values)
    within = np.abs(values) < 4.5e13
    assert np.array_equal(answered, within)  # the rest is left to Python's round

    expected = np.array([round(x, 2) for x in values[answered].tolist()])
    wrong = results[answered].view(np.int64) != expected.view(np.int64)  # bit for bit: -0.0 too
    assert not wrong.any(), list(zip(values[answered][wrong][:5], results[answered][wrong][:5], expected[wrong][:5]))
    assert len(values) > 3_000_000


# The instruction sets the engine can run its generator with, by VELMORA_NATIVE_ISA name,
# and their numbers in the probe.
INSTRUCTION_SETS = {"scalar": 0, "avx2": 1, "avx512": 2}
SUPPORT_BITS = {"avx2": 1, "avx512": 2}


@pytest.fixture(scope="module")
def kernels(tmp_path_factory):
    """The engine's instruction-set choice, generator kernels and graph of rounded moves,
    compiled on their own."""
    sources = ["instruction_set.cpp", "rounded_move_graph.cpp", "rounded_move_classes.cpp"]
    sources += sorted(path.name for path in (ROOT / "strategy" / "native").glob("spin_kernels*.cpp"))
    probe = compile_probe(tmp_path_factory.mktemp("probe"), "native_kernel_probe", *sources)
    words = ctypes.POINTER(ctypes.c_uint)
    probe.velmora_supported_sets.restype = ctypes.c_int
    probe.velmora_choose_set.argtypes = [ctypes.c_char_p, ctypes.c_int]
    probe.velmora_twist.argtypes = [ctypes.c_int, words]
    probe.velmora_keep_spins.argtypes = [ctypes.c_int, words, ctypes.c_int, ctypes.POINTER(ctypes.c_ubyte)]
    longs = ctypes.POINTER(ctypes.c_longlong)
    probe.velmora_walk_moves.argtypes = [
        ctypes.c_double,
        ctypes.POINTER(ctypes.c_double),
        ctypes.c_int,
        ctypes.c_longlong,
        ctypes.c_longlong,
        ctypes.c_longlong,
        ctypes.c_longlong,
        ctypes.POINTER(ctypes.c_uint),
        longs,
        ctypes.c_longlong,
        longs,
    ]
    probe.velmora_walk_classes.argtypes = [
        ctypes.c_double,
        ctypes.POINTER(ctypes.c_double),
        ctypes.c_int,
        ctypes.c_longlong,
        ctypes.c_longlong,
        ctypes.c_longlong,
        ctypes.POINTER(ctypes.c_uint),
        longs,
        ctypes.c_longlong,
        longs,
        longs,
    ]
    return probe


@pytest.fixture(scope="module", params=list(INSTRUCTION_SETS))
def instruction_set(request, tmp_path_factory):
    """Each instruction set in turn; a set this processor (or build) cannot run is skipped."""
    name = request.param
    if name != "scalar":
        try:
            supported = request.getfixturevalue("kernels").velmora_supported_sets()
        except pytest.skip.Exception:
            pytest.skip(f"cannot tell whether this processor runs {name} without the kernel probe")
        if not supported & SUPPORT_BITS[name]:
            pytest.skip(f"this processor or build cannot run {name}")
    return name


def draw_with_kernels(kernels, name, words, first):
    """The spins the kernels of `name` give from `words` with `first` the next word, over the
    rest of this block and all of the next; and the words after the twist between them."""
    state = (ctypes.c_uint * 624)(*words)
    spins = (ctypes.c_ubyte * (2 * 624 + 16))()
    kept = kernels.velmora_keep_spins(INSTRUCTION_SETS[name], state, first, spins)
    kernels.velmora_twist(INSTRUCTION_SETS[name], state)
    rest = ctypes.cast(ctypes.byref(spins, kept), ctypes.POINTER(ctypes.c_ubyte))
    kept += kernels.velmora_keep_spins(INSTRUCTION_SETS[name], state, 0, rest)
    return list(spins[:kept]), tuple(state)


@pytest.mark.parametrize("seed", [1, 2024])
def test_the_kernels_draw_python_s_spins_from_every_position(kernels, instruction_set, seed):
    words = seeded_state(seed)[1][:624]
    generator = random.Random()
    for first in range(625):
        spins, twisted = draw_with_kernels(kernels, instruction_set, words, first)
        generator.setstate((3, words + (first,), None))
        assert spins == [generator.choice(range(37)) for _ in spins], first
        assert generator.getstate()[1][:624] == twisted, first


def temper(y):
    y ^= y >> 11
    y ^= (y << 7) & 0x9D2C5680
    y ^= (y << 15) & 0xEFC60000
    return (y ^ (y >> 18)) & 0xFFFFFFFF


def untemper(output):
    """The state word whose output is `output`."""
    y = output ^ (output >> 18)
    y ^= (y << 15) & 0xEFC60000
    word = y
    for _ in range(4):
        word = y ^ ((word << 7) & 0x9D2C5680)
    y = word & 0xFFFFFFFF
    word = y
    for _ in range(2):
        word = y ^ (word >> 11)
    assert temper(word) == output
    return word


def words_with_tops(tops):
    """624 state words whose outputs have these top 6 bits, in turn, the low bits varied."""
    draw = random.Random(5)
    return tuple(untemper((tops[i % len(tops)] << 26) | draw.getrandbits(26)) for i in range(624))


@pytest.mark.parametrize(
    "tops",
    [[36, 37], [37, 63, 40, 38], [0, 1, 35, 36], [36] * 15 + [37], [63] * 17 + [0]],
    ids=["either side of 37", "none kept", "all kept", "one dropped in 16", "one kept in 18"],
)
def test_the_kernels_keep_exactly_the_outputs_below_37(kernels, instruction_set, tops):
    words = words_with_tops(tops)
    state = (ctypes.c_uint * 624)(*words)
    for first in [0, 1, 7, 8, 15, 16, 17, 300, 607, 608, 609, 616, 617, 623, 624]:
        spins = (ctypes.c_ubyte * (624 + 16))()
        kept = kernels.velmora_keep_spins(INSTRUCTION_SETS[instruction_set], state, first, spins)
        expected = [temper(word) >> 26 for word in words[first:] if temper(word) >> 26 < 37]
        assert list(spins[:kept]) == expected, first


def near_twist_states():
    """Generator states whose next word is at or near the end of its block of 624."""
    version, internal, gauss = seeded_state(31)
    return [(version, internal[:624] + (index,), gauss) for index in (0, 1, 300, 600, 611, 617, 620, 622, 623, 624)]


# Estimates of several batches of chases (the state crosses over between them) whose batches
# end inside a block of words. The last two reach so many balances that their chases go on
# through the classes of balances, of either sign, the first of them often to the goal.
LONG_ESTIMATES = [
    (0.5, 100, 20, 100),
    (2.675, 1000, 100, 500),
    (0.125, 100, 10, 50),
    (2.675, 10000, 100, 600),
    (2.675, -10000, 1000, 5000),
]


def instruction_set_cases():
    cases = [(seeded_state(1000 + i), arguments) for i, arguments in enumerate(HAND_PICKED)]
    cases += [
        (state, arguments)
        for state in near_twist_states()
        for arguments in [(1, 20, 2, 3), (0.125, 10, 0.5, 1), (2.675, 30, 5.35, 8.025)]
    ]
    cases += [(seeded_state(7), arguments) for arguments in LONG_ESTIMATES]
    return cases


def test_every_instruction_set_gives_the_general_engine_s_estimates(instruction_set):
    cases = instruction_set_cases()
    completed = subprocess.run(
        [sys.executable, str(ROOT / "tests" / "native_estimates.py")],
        input=pickle.dumps(cases),
        capture_output=True,
        env={**os.environ, "VELMORA_NATIVE_ISA": instruction_set},
        check=True,
    )
    native = pickle.loads(completed.stdout)
    assert len(native) == len(cases)
    wrong = [
        arguments for (state, arguments), found in zip(cases, native) if found != general_estimate(state, arguments)
    ]
    assert not wrong


@pytest.mark.parametrize(
    "requested, supported, chosen",
    [
        (None, ["avx2", "avx512"], "avx512"),
        (None, ["avx2"], "avx2"),
        (None, [], "scalar"),
        ("", ["avx2", "avx512"], "avx512"),
        ("avx512", ["avx2", "avx512"], "avx512"),
        ("avx2", ["avx2", "avx512"], "avx2"),
        ("scalar", ["avx2", "avx512"], "scalar"),
        ("avx512", ["avx2"], "scalar"),  # a path the processor lacks
        ("avx2", [], "scalar"),
        ("AVX2", ["avx2", "avx512"], "scalar"),  # not a name the engine knows
    ],
)
def test_the_instruction_set_asked_for_runs_only_when_the_processor_has_it(kernels, requested, supported, chosen):
    bits = sum(SUPPORT_BITS[name] for name in supported)
    found = kernels.velmora_choose_set(None if requested is None else requested.encode(), bits)
    assert found == INSTRUCTION_SETS[chosen]


def hundredths(x):
    return round(x * 100)


# Stakes whose sums land on or next to a rounding tie for some balances.
ROUNDED_UNITS = [0.125, 2.675, 0.005, 1.005, 0.375, 1 / 3, 4.135, 0.015, -0.125, 0.1, 1e-3]
MULTIPLES = [2, 3, 6, 9, 12, 18, 36]


def chase_slots(seed, count=20000):
    """Slots of moves in a row, misses more often than wins as in a chase, so that walks
    return to balances they met."""
    draw = random.Random(seed)
    return [0 if draw.random() < 0.6 else draw.randrange(1, len(MULTIPLES) + 1) for _ in range(count)]


def direct_walk(unit, loss_floor, goal_line, start, slots):
    """Where each move takes the balance, rounded by Python, as the probes report it."""
    balance, reached = start, []
    for slot in slots:
        staked = round(balance / 100 - unit, 2)
        moved = hundredths(staked if slot == 0 else round(staked + MULTIPLES[slot - 1] * unit, 2))
        if loss_floor <= moved < goal_line:
            reached.append(moved)
            balance = moved
        else:
            reached.append(goal_line if moved >= goal_line else loss_floor - 1)
            balance = start
    return reached


def multiples():
    return (ctypes.c_double * len(MULTIPLES))(*MULTIPLES)


@pytest.mark.parametrize("unit", ROUNDED_UNITS, ids=repr)
@pytest.mark.parametrize(
    "loss_floor, goal_line, node_limit",
    [(-3000, 3000, 1 << 18), (10**11, 10**11 + 20000, 1 << 18), (0, 50000, 40)],
    ids=["around zero", "large balances", "more balances than the graph holds"],
)
def test_a_walk_through_the_graph_of_rounded_moves_meets_the_direct_roundings(
    kernels, unit, loss_floor, goal_line, node_limit
):
    slots = chase_slots(repr(unit))
    start = (loss_floor + goal_line) // 2
    reached = (ctypes.c_longlong * len(slots))()
    made = ctypes.c_longlong()
    kernels.velmora_walk_moves(
        unit,
        multiples(),
        len(MULTIPLES),
        loss_floor,
        goal_line,
        start,
        node_limit,
        (ctypes.c_uint * len(slots))(*slots),
        reached,
        len(slots),
        ctypes.byref(made),
    )
    expected = direct_walk(unit, loss_floor, goal_line, start, slots)
    assert list(reached) == expected
    assert made.value == min(len(set(expected) - {loss_floor - 1, goal_line} | {start}), node_limit - 4)


# Ranges across the edges of binary exponents of money (1, 2, 4, ... and their negatives, 0
# between), or inside one exponent far from its edges, or across 8192 with 2.675's wide bands.
CLASS_RANGES = {
    "around zero": (-3000, 3000),
    "large balances": (10**11, 10**11 + 20000),
    "across a power of two": (819200 - 40000, 819200 + 40000),
}


@pytest.mark.parametrize("unit", ROUNDED_UNITS, ids=repr)
@pytest.mark.parametrize("loss_floor, goal_line", CLASS_RANGES.values(), ids=CLASS_RANGES.keys())
def test_a_walk_through_the_classes_of_rounded_moves_meets_the_direct_roundings(kernels, unit, loss_floor, goal_line):
    slots = chase_slots(repr(unit) + "classes")
    start = (loss_floor + goal_line) // 2
    reached = (ctypes.c_longlong * len(slots))()
    kept, classes = ctypes.c_longlong(), ctypes.c_longlong()
    kernels.velmora_walk_classes(
        unit,
        multiples(),
        len(MULTIPLES),
        loss_floor,
        goal_line,
        start,
        (ctypes.c_uint * len(slots))(*slots),
        reached,
        len(slots),
        ctypes.byref(kept),
        ctypes.byref(classes),
    )
    assert list(reached) == direct_walk(unit, loss_floor, goal_line, start, slots)
    # Far from the edges nearly every move is read from a class, and a band has at most 50.
    if loss_floor == 10**11:
        assert kept.value > 0.9 * len(slots)
        assert classes.value <= 50
