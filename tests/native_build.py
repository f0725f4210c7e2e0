"""Builds C++ sources of this repository into a shared library with the module's optimisation and
floating-point flags, so that what is timed or probed beside the module is compiled as it is."""

import os
import shutil
import subprocess
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def compiler():
    """The C++ compiler, when there is one that takes GCC-style options."""
    found = shutil.which(os.environ.get("CXX", "c++"))
    return found if found is not None and os.name == "posix" else None


def build_shared(sources, library) -> Path:
    subprocess.run(
        [
            compiler(),
            "-O3",
            "-DNDEBUG",
            "-std=c++20",
            "-ffp-contract=off",
            "-fno-fast-math",
            "-shared",
            "-fPIC",
            f"-I{ROOT}",
            *map(str, sources),
            "-o",
            str(library),
        ],
        check=True,
    )
    return Path(library)
