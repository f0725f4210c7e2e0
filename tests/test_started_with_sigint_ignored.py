"""The tests that interrupt a child with Ctrl-C pass however the test run was started: here with
SIGINT ignored, as a shell starts a background job, which every child would inherit."""

import re
import subprocess
import sys
from pathlib import Path

import pytest

TESTS = Path(__file__).parent

# Ignores SIGINT, then becomes the test run; exec keeps an ignored signal ignored.
IGNORING_SIGINT = (
    "import os, signal, sys; signal.signal(signal.SIGINT, signal.SIG_IGN); os.execv(sys.executable, sys.argv[1:])"
)


@pytest.mark.skipif(sys.platform == "win32", reason="needs SIGINT")
def test_the_ctrl_c_tests_pass_in_a_run_that_ignores_sigint():
    command = [sys.executable, "-c", IGNORING_SIGINT, sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider"]
    completed = subprocess.run(
        [*command, "-m", "ctrl_c", str(TESTS)], cwd=TESTS.parent, capture_output=True, text=True, timeout=600
    )
    assert completed.returncode == 0, completed.stdout[-4000:] + completed.stderr[-4000:]
    passed = re.search(r"(\d+) passed", completed.stdout)
    assert passed and int(passed.group(1)) >= 2, completed.stdout[-4000:]
