"""`make wheel` run by a test into a folder of its own, in the checkout's own wheel build folder."""

import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]


def made_wheel(folder: Path, *, mailbox: str | None = None, arch: str | None = None) -> tuple[str, Path]:
    """make's output and the repaired wheel; `mailbox` given as a packager gives it."""
    variables = [f"VENV={sys.prefix}", f"WHEEL_DIR={folder / 'plain'}", f"WHEELHOUSE={folder / 'repaired'}"]
    if mailbox is not None:
        variables.append(f"SUPPORT_MAILBOX={mailbox}")
    if arch is not None:
        variables.append(f"WHEEL_ARCH={arch}")
    completed = subprocess.run(["make", "-C", ROOT, "wheel", *variables], capture_output=True, text=True, timeout=1200)
    assert completed.returncode == 0, completed.stdout + completed.stderr
    [wheel] = (folder / "repaired").glob("velmora-*.whl")
    return completed.stdout, wheel
