"""Arguments of a live run that log what is done with them into the log of the run in
progress, so that a log shows the order of operations, not just of host calls.

`Traced(value)` is a money amount: its rounding, arithmetic and comparisons are logged, as
("amount.round", (value, 2), {}), and give the plain value's results (rounding and
arithmetic give Traced amounts again). `LateTruth()` is a `liveStats` that is false the first
time the run judges it and true every later time. Both log into `RunLog.calls`, which
`RunLog.into(calls)` points at a run's host log for the length of the run; the same
arguments can thus be played by the model and by the module, each into its own log.
"""

import contextlib


class RunLog:
    calls = None

    @classmethod
    @contextlib.contextmanager
    def into(cls, calls):
        saved, cls.calls = cls.calls, calls
        try:
            yield
        finally:
            cls.calls = saved


def plain(value):
    return value.value if isinstance(value, Traced) else value


def _arithmetic(name, operation, reflected=False):
    def method(self, other):
        if not isinstance(other, (int, float, Traced)) and type(other).__name__ != "Decimal":
            return NotImplemented
        RunLog.calls.append((f"amount.{name}", (self.value, plain(other)), {}))
        left, right = (plain(other), self.value) if reflected else (self.value, plain(other))
        return Traced(operation(left, right))

    return method


def _comparison(name, operation):
    def method(self, other):
        RunLog.calls.append((f"amount.{name}", (self.value, plain(other)), {}))
        return operation(self.value, plain(other))

    return method


class Traced:
    __slots__ = ("value",)

    def __init__(self, value):
        self.value = value

    def __repr__(self):
        return f"Traced({self.value!r})"

    def __round__(self, digits=None):
        RunLog.calls.append(("amount.round", (self.value, digits), {}))
        return Traced(round(self.value, digits))

    __add__ = _arithmetic("add", lambda a, b: a + b)
    __radd__ = _arithmetic("radd", lambda a, b: a + b, reflected=True)
    __sub__ = _arithmetic("sub", lambda a, b: a - b)
    __rsub__ = _arithmetic("rsub", lambda a, b: a - b, reflected=True)
    __mul__ = _arithmetic("mul", lambda a, b: a * b)
    __rmul__ = _arithmetic("rmul", lambda a, b: a * b, reflected=True)
    __lt__ = _comparison("lt", lambda a, b: a < b)
    __le__ = _comparison("le", lambda a, b: a <= b)
    __eq__ = _comparison("eq", lambda a, b: a == b)
    __ne__ = _comparison("ne", lambda a, b: a != b)
    __gt__ = _comparison("gt", lambda a, b: a > b)
    __ge__ = _comparison("ge", lambda a, b: a >= b)
    __hash__ = None


class LateTruth:
    """False at the first truth test of a run, true at every later one."""

    def __bool__(self):
        asked = sum(1 for name, _, _ in RunLog.calls if name == "liveStats.bool")
        RunLog.calls.append(("liveStats.bool", (), {}))
        return asked > 0

    def __repr__(self):
        return "LateTruth()"
