"""The release matrix on record: cibuildwheel, reading `pyproject.toml`, builds CPython 3.12 for
Linux x86_64 and aarch64, macOS x86_64 and arm64, and Windows AMD64, and nothing else."""

import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
MATRIX = {
    "linux": ["cp312-manylinux_x86_64", "cp312-manylinux_aarch64"],
    "macos": ["cp312-macosx_x86_64", "cp312-macosx_arm64"],
    "windows": ["cp312-win_amd64"],
}


@pytest.mark.parametrize("platform", MATRIX)
def test_cibuildwheel_builds_the_matrix(platform):
    completed = subprocess.run(
        [Path(sys.executable).with_name("cibuildwheel"), "--print-build-identifiers", "--platform", platform, ROOT],
        capture_output=True,
        text=True,
        timeout=120,
    )
    assert completed.returncode == 0, completed.stderr
    assert completed.stdout.split() == MATRIX[platform]
