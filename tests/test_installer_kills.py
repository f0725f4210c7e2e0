"""The installer killed with SIGKILL in the middle of a rewrite in place, on each path that
rewrites a page in its own file: a page with a second hard link, a page in a directory the
installer may not write, a page on a disk without room for a copy.

A rewrite in place cannot make the page change at once: killed while it writes, it leaves
the new text's start over the old text's end. Its original is saved first, so the next patch
finds such a page and makes it whole. After every kill the page is the original, the whole
patch, or spliced with its saved original beside it or in the user's own temporary
directory; after the next patch it is the whole patch, with nothing left behind.
"""

import json
import os
import signal
import subprocess
import sys
from pathlib import Path

import pytest
from test_installer import INDEX_HTML, OPTION_AFTER, PATCHED_HTML, small_file_system, unprivileged

DRIVER = Path(__file__).with_name("page_kill_driver.py")

# About 12 MB a page, in lines of a thousand characters; kills per path.
LINES = 12_000
KILLS = 70


CONDITIONS = {"hard link": lambda: [], "locked directory": unprivileged, "full disk": small_file_system}


@pytest.mark.skipif(not hasattr(signal, "SIGKILL") or os.name != "posix", reason="needs SIGKILL and hard links")
def test_a_page_killed_while_rewritten_in_place_is_whole_after_the_next_patch(tmp_path):
    # The three paths run side by side, each in a process of its own: most of their time is
    # spent waiting for the patches they start and kill.
    drivers, missing = {}, []
    for seed, (case, conditions) in enumerate(CONDITIONS.items()):
        try:
            prefix = conditions()
        except pytest.skip.Exception as reason:
            missing.append(f"{case}: {reason}")
            continue
        config = {
            "case": case,
            "work": str(tmp_path / case.replace(" ", "-")),
            "lines": LINES,
            "kills": KILLS,
            "seed": seed,
            "index": INDEX_HTML,
            "patched": PATCHED_HTML,
            "after": OPTION_AFTER,
        }
        drivers[case] = subprocess.Popen(
            [*prefix, sys.executable, str(DRIVER), json.dumps(config)],
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            text=True,
        )
    for case, driver in drivers.items():
        out, err = driver.communicate(timeout=900)
        assert driver.returncode == 0, f"{case}: {err}"
        counts = json.loads(out)
        assert counts["kills"] == KILLS, case
        # Kills that came while the page was being rewritten, and (where the page's folder
        # takes no file) while its original was kept in the user's own directory.
        assert counts["spliced"] > 0, case
        assert (counts["saved aside"] > 0) == (case != "hard link"), case
    if missing:
        pytest.skip("; ".join(missing))
