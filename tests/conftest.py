"""Test-process set-up shared by every test module.

`Velmora` binds the host modules `Kestrine` and `Stavorn` from `sys.modules` once, when it
first loads. The real host owns those names; here empty placeholder modules stand in for
them so that the module can load, and each test swaps in its own recording stand-in on the
module namespace (`Velmora.Kestrine = ...`), which every call reads afresh.
"""

import os
import sys
import types

import pytest

for _name in ("Kestrine", "Stavorn"):
    sys.modules.setdefault(_name, types.ModuleType(_name))


@pytest.fixture(scope="session")
def installer(tmp_path_factory):
    """The installer module, imported in this process where it patches nothing: its page
    directory is an empty one (and a later import does nothing again)."""
    empty = tmp_path_factory.mktemp("no-page")
    sys._MEIPASS = str(empty)
    try:
        import Add_strategy_Velmora
    finally:
        del sys._MEIPASS
    assert os.listdir(empty) == []
    return Add_strategy_Velmora
