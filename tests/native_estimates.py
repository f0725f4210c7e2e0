"""Runs native estimates in a process of its own, for the tests that force an instruction set
through VELMORA_NATIVE_ISA (the engine makes its choice once per process).

Reads a pickled list of (generator state, arguments) from standard input and writes back a
pickled list of (type name, estimate, state left), each estimate started from its state.
"""

import pickle
import random
import sys
import types

for name in ("Kestrine", "Stavorn"):
    sys.modules.setdefault(name, types.ModuleType(name))

import Velmora  # noqa: E402


def main():
    cases = pickle.load(sys.stdin.buffer)
    results = []
    for state, arguments in cases:
        random.setstate(state)
        result = Velmora.Velmora_Percentage(*arguments, True)
        results.append((type(result).__name__, result, random.getstate()))
    pickle.dump(results, sys.stdout.buffer)


if __name__ == "__main__":
    main()
