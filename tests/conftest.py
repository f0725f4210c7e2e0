"""Test-process set-up shared by every test module.

`Velmora` binds the host modules `Kestrine` and `Stavorn` from `sys.modules` once, when it
first loads. The real host owns those names; here empty placeholder modules stand in for
them so that the module can load, and each test swaps in its own recording stand-in on the
module namespace (`Velmora.Kestrine = ...`), which every call reads afresh.
"""

import sys
import types

for _name in ("Kestrine", "Stavorn"):
    sys.modules.setdefault(_name, types.ModuleType(_name))
