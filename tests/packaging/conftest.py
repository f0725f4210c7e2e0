"""Fixtures of the packaging checks."""

import subprocess
import sys
from pathlib import Path

import pytest
from stand_in_page import copy_page, run_python


@pytest.fixture
def patched_page(tmp_path) -> Path:
    """A copy of the stand-in page patched by importing the installer module, as a frozen host
    does at start."""
    directory = copy_page(tmp_path / "patched-page")
    completed = run_python("import Add_strategy_Velmora\n", cwd=tmp_path, meipass=directory)
    assert completed.stdout == ""
    return directory


BUILD = Path(__file__).resolve().parents[2] / "build"


def repaired_wheel(wheelhouse: Path, target: str) -> Path:
    wheels = sorted(wheelhouse.glob("velmora-*.whl"))
    if len(wheels) != 1:
        pytest.fail(f"expected one repaired wheel in {wheelhouse}, found {wheels}: `make {target}` builds it")
    return wheels[0]


@pytest.fixture(scope="session")
def wheel() -> Path:
    """The wheel for this machine's architecture, x86_64."""
    return repaired_wheel(BUILD / "wheelhouse", "wheel")


@pytest.fixture(scope="session")
def aarch64_wheel() -> Path:
    """The wheel cross-compiled for aarch64."""
    return repaired_wheel(BUILD / "wheelhouse-aarch64", "wheel-aarch64")


@pytest.fixture(scope="session")
def fresh_environment(wheel, tmp_path_factory) -> Path:
    """The python of a new virtual environment that has nothing installed but the wheel (and
    what it brings)."""
    environment = tmp_path_factory.mktemp("fresh") / "venv"
    subprocess.run([sys.executable, "-m", "venv", environment], check=True, timeout=600)
    python = environment / "bin" / "python"
    install = [python, "-m", "pip", "install", "-q", "--disable-pip-version-check", wheel]
    subprocess.run(install, check=True, timeout=600)
    return python
