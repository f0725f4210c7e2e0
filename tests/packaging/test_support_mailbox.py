"""The support mailbox is a setting of each build: two `make wheel` runs from one checkout, one
given a mailbox and one not, each carry their own, in the module and in what a packager reads."""

import subprocess
import sys
import zipfile
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
DEFAULT = "support@velmora.example"


def built_wheel(folder: Path, mailbox: str | None) -> tuple[str, Path]:
    """`make wheel` into `folder`, in the checkout's own wheel build folder; make's output and
    the repaired wheel."""
    flags = f"-Ccmake.define.VELMORA_SUPPORT_MAILBOX={mailbox}" if mailbox else ""
    completed = subprocess.run(
        [
            "make",
            "-C",
            ROOT,
            "wheel",
            f"VENV={sys.prefix}",
            f"WHEEL_DIR={folder / 'plain'}",
            f"WHEELHOUSE={folder / 'repaired'}",
            f"INSTALL_FLAGS={flags}",
        ],
        capture_output=True,
        text=True,
        timeout=1200,
    )
    assert completed.returncode == 0, completed.stdout + completed.stderr
    [wheel] = (folder / "repaired").glob("velmora-*.whl")
    return completed.stdout, wheel


def carried(wheel: Path) -> tuple[str, bytes]:
    with zipfile.ZipFile(wheel) as archive:
        [told] = [name for name in archive.namelist() if name.endswith(".dist-info/support_mailbox.txt")]
        [module] = [name for name in archive.namelist() if name.startswith("Velmora.") and name.endswith(".so")]
        return archive.read(told).decode(), archive.read(module)


@pytest.mark.parametrize("mailbox", ["help@example.org", None], ids=["given", "then not given"])
def test_each_build_carries_the_mailbox_it_is_given(tmp_path, mailbox):
    # Run in this order, the second build reuses a build folder that the first configured with
    # another mailbox.
    expected = mailbox or DEFAULT
    output, wheel = built_wheel(tmp_path, mailbox)
    assert f"Support mailbox baked in: {expected}\n" in output
    told, module = carried(wheel)
    assert told == expected + "\n"
    assert module.count(expected.encode() + b"\0") == 1
    assert (b"help@example.org" in module) == (mailbox is not None)
