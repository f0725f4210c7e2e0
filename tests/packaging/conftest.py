"""Fixtures of the packaging checks."""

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
