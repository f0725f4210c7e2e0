"""The sandbox installed without its `sandbox` extra: every command says in one line what to
install and ends with status 2, whichever of the extra's packages is missing, and nothing is
written."""

import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

EXTRA = ["matplotlib", "scipy", "tqdm"]
CHASE = ["--balance", "100", "--goal", "10", "--max-loss", "50"]
COMMANDS = {
    "play": ["play", "--number", "17", "--base-unit", "1", *CHASE],
    "plan": ["plan", *CHASE],
    "play --chases": ["play", "--number", "17", "--base-unit", "1", *CHASE, "--chases", "3", "--reset"],
}
# Started before anything else in the interpreter: the package is as good as not installed, even
# where another package would import it.
HIDING = textwrap.dedent("""
    import sys

    class Hidden:
        @staticmethod
        def find_spec(name, path=None, target=None):
            if name.partition(".")[0] == {name!r}:
                raise ModuleNotFoundError(f"No module named {{name!r}}", name=name)
            return None

    sys.meta_path.insert(0, Hidden)
""")


def assert_refused(completed: subprocess.CompletedProcess, missing: str, out: Path) -> None:
    assert completed.returncode == 2, completed.stderr
    assert completed.stdout == ""
    assert completed.stderr == (
        f'velmora-sandbox: {missing} is not installed; the sandbox needs its extra: pip install "velmora[sandbox]" '
        '(from a checkout: pip install ".[sandbox]")\n'
    )
    assert not out.exists() or list(out.iterdir()) == []


@pytest.mark.parametrize("command", COMMANDS.values(), ids=COMMANDS.keys())
@pytest.mark.parametrize("hidden", EXTRA)
def test_each_package_of_the_extra_hidden_in_turn(tmp_path, hidden, command):
    (tmp_path / "sitecustomize.py").write_text(HIDING.format(name=hidden))
    out = tmp_path / "out"
    completed = subprocess.run(
        [Path(sys.executable).with_name("velmora-sandbox"), *command, "--out", out],
        env={"PATH": "/usr/bin:/bin", "PYTHONPATH": str(tmp_path)},
        cwd=tmp_path,
        capture_output=True,
        text=True,
        timeout=120,
    )
    assert_refused(completed, hidden, out)


@pytest.mark.parametrize("command", COMMANDS.values(), ids=COMMANDS.keys())
def test_an_install_of_the_wheel_alone(fresh_environment, tmp_path, command):
    out = tmp_path / "out"
    completed = subprocess.run(
        [fresh_environment.with_name("velmora-sandbox"), *command, "--out", out],
        cwd=tmp_path,
        capture_output=True,
        text=True,
        timeout=120,
    )
    assert_refused(completed, EXTRA[0], out)
