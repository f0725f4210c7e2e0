"""A page that is not a regular file is refused at the host's start with one line naming it,
and never read: a named pipe would block the start until a writer came, and /dev/zero could be
read until memory ran out. The other page is still patched. (A link to a regular page is
patched; see test_installer.py.)
"""

import os
import subprocess
import sys

import pytest
from test_installer import PATCHED_JS, SCRIPTS_JS, page_at, written

# A start that reads such a page does not end by itself: a hang fails here instead of blocking.
PROMPTLY = 30


def _named_pipe(page):
    os.mkfifo(page)
    return "a named pipe"


def _link_to_dev_zero(page):
    page.symlink_to("/dev/zero")
    return "a character device"


def _link_to_a_directory(page):
    folder = page.parent.parent / "folder"
    folder.mkdir()
    page.symlink_to(folder)
    return "a directory"


IRREGULAR = {
    "named pipe": _named_pipe,
    "link to /dev/zero": _link_to_dev_zero,
    "link to a directory": _link_to_a_directory,
}


@pytest.mark.skipif(os.name != "posix" or not os.path.exists("/dev/zero"), reason="needs named pipes and /dev/zero")
@pytest.mark.parametrize("make", IRREGULAR.values(), ids=IRREGULAR.keys())
def test_a_page_that_is_not_a_regular_file_is_refused_unread(tmp_path, make):
    bundle = tmp_path / "bundle"
    bundle.mkdir()
    page = bundle / "index.html"
    kind = make(page)
    script = page_at(bundle, "scripts.js", SCRIPTS_JS)
    before = os.lstat(page)

    result = subprocess.run(
        [sys.executable, "-c", f"import sys; sys._MEIPASS = {str(bundle)!r}; import Add_strategy_Velmora"],
        cwd=tmp_path,
        capture_output=True,
        text=True,
        timeout=PROMPTLY,
    )

    assert result.returncode == 0, result.stderr
    assert result.stdout == f"An error occurred: {str(page)!r} is not a regular file but {kind}; it is left unread\n"
    assert script.read_bytes() == written(PATCHED_JS)
    after = os.lstat(page)
    assert (after.st_ino, after.st_mode, after.st_mtime_ns) == (before.st_ino, before.st_mode, before.st_mtime_ns)
    assert sorted(os.listdir(bundle)) == ["index.html", "scripts.js"]
