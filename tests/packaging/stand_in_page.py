"""The stand-in host page and the real installer applied to it, for the packaging checks.

`tests/host_page/` holds the page as a host that offers Velmora ships it before the installer
has run: its script has a panel for Velmora ready, but the strategy list has no Velmora option
and nothing calls `toggleVelmoraOptions();` yet.
"""

import shutil
import subprocess
import sys
import textwrap
from pathlib import Path

HOST_PAGE = Path(__file__).resolve().parents[1] / "host_page"
PAGE_FILES = ("index.html", "scripts.js")


def copy_page(directory: Path) -> Path:
    directory.mkdir(parents=True, exist_ok=True)
    for name in PAGE_FILES:
        shutil.copy(HOST_PAGE / name, directory / name)
    return directory


def page_bytes(directory: Path) -> dict[str, bytes]:
    return {name: (directory / name).read_bytes() for name in PAGE_FILES}


def run_python(code: str, *, cwd: Path, meipass: Path | None = None, args=(), path=()):
    """Runs `code` in a fresh interpreter of this environment; with `meipass`, as a frozen
    bundle whose data directory is that folder would see it; with `path`, those folders first
    on its import path."""
    prelude = "import sys\n"
    if meipass is not None:
        prelude += f"sys._MEIPASS = {str(meipass)!r}\n"
    if path:
        prelude += f"sys.path[:0] = {[str(folder) for folder in path]!r}\n"
    completed = subprocess.run(
        [sys.executable, "-c", prelude + textwrap.dedent(code), *args],
        cwd=cwd,
        capture_output=True,
        text=True,
        timeout=300,
    )
    assert completed.returncode == 0, completed.stderr
    return completed
