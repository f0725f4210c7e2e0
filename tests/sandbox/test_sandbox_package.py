"""The installed package: runnable as a module, its schemas with it, and no module under the host's own
names."""

import importlib.metadata
import subprocess
import sys


def test_wheel_ships_no_host_module():
    files = importlib.metadata.distribution("velmora").files
    top_level = {path.parts[0].split(".")[0] for path in files}
    assert "velmora_sandbox" in top_level
    assert not top_level & {"Kestrine", "Stavorn"}
    # The documents' schemas are data beside the code, and must be in the wheel as well.
    shipped = {path.name for path in files if path.parent.name == "schemas"}
    assert shipped == {
        f"{name}.schema.json" for name in ("run", "balance_history", "plan", "series", "budget", "compare")
    }


def test_runs_as_python_dash_m():
    done = subprocess.run(
        [sys.executable, "-m", "velmora_sandbox", "plan", "--help"], capture_output=True, text=True, timeout=60
    )
    assert done.returncode == 0 and done.stdout.startswith("usage: velmora-sandbox plan")
