"""The installed type stubs against the modules they describe, by mypy's stubtest: the same
names, and for every function the parameters the module's own signature gives."""

import importlib.util
from pathlib import Path

import pytest
from mypy import stubtest

MODULES = ["Velmora", "Add_strategy_Velmora"]


def installed_stub(module: str) -> Path:
    return Path(importlib.util.find_spec(module).origin).with_name(f"{module}.pyi")


@pytest.mark.parametrize("module", MODULES)
def test_stub_is_installed_in_both_places(module):
    stub = installed_stub(module)
    package = stub.parent / f"{module}-stubs" / "__init__.pyi"
    assert stub.read_bytes() == package.read_bytes()


def test_stubtest_finds_the_stubs_and_the_modules_alike(installer, capsys):
    # stubtest imports each module to compare; the installer is already imported, patching nothing.
    status = stubtest.test_stubs(stubtest.parse_options([*MODULES, "--concise"]))
    out = capsys.readouterr().out
    assert (status, out) == (0, ""), out
