"""The wheel a packager ships: `make wheel` builds it and repairs it into a manylinux wheel; here
auditwheel judges the result and a fresh environment that installs nothing but it uses it."""

import re
import subprocess
import sys
import textwrap
import zipfile
from pathlib import Path

import pytest
from stand_in_page import copy_page, page_bytes

ROOT = Path(__file__).resolve().parents[2]
WHEELHOUSE = ROOT / "build" / "wheelhouse"
BIN = Path(sys.executable).parent
STUBS = {
    "Velmora": ROOT / "strategy" / "Velmora.pyi",
    "Add_strategy_Velmora": ROOT / "installer" / "Add_strategy_Velmora.pyi",
}


def run(command, **kwargs):
    completed = subprocess.run(command, capture_output=True, text=True, timeout=600, **kwargs)
    assert completed.returncode == 0, completed.stdout + completed.stderr
    return completed


@pytest.fixture(scope="module")
def wheel() -> Path:
    wheels = sorted(WHEELHOUSE.glob("velmora-*.whl"))
    if len(wheels) != 1:
        pytest.fail(f"expected one repaired wheel in {WHEELHOUSE}, found {wheels}: `make wheel` builds it")
    return wheels[0]


def test_auditwheel_accepts_the_repaired_wheel(wheel):
    shown = " ".join(run([BIN / "auditwheel", "show", wheel]).stdout.split())

    policy = re.search(r'consistent with the following platform tag: "(manylinux_\d+_\d+_x86_64)"', shown)
    assert policy, shown
    platform_tags = wheel.stem.split("-")[-1].split(".")
    assert policy.group(1) in platform_tags
    assert all(tag.startswith("manylinux_") for tag in platform_tags)
    assert wheel.stem.split("-")[2:4] == ["cp312", "cp312"]


def test_wheel_ships_both_modules_and_their_stubs(wheel):
    with zipfile.ZipFile(wheel) as archive:
        names = archive.namelist()
        for module, stub in STUBS.items():
            assert [name for name in names if re.fullmatch(rf"{module}\.cpython-312-[^/]+\.so", name)]
            # beside the module for editors, as a stub-only package for type checkers
            for shipped in (f"{module}.pyi", f"{module}-stubs/__init__.pyi"):
                assert archive.read(shipped) == stub.read_bytes(), shipped
    assert "velmora_sandbox/cli/main.py" in names


def test_fresh_environment_with_only_the_wheel(wheel, tmp_path):
    environment = tmp_path / "venv"
    run([sys.executable, "-m", "venv", environment])
    python = environment / "bin" / "python"
    run([python, "-m", "pip", "install", "-q", "--disable-pip-version-check", wheel])
    page = copy_page(tmp_path / "page")

    # The host's own modules are stood in for by empty ones; the page is found as in a bundle.
    imported = run(
        [
            python,
            "-c",
            textwrap.dedent(f"""
        import sys, types
        sys._MEIPASS = {str(page)!r}
        for name in ("Kestrine", "Stavorn"):
            sys.modules[name] = types.ModuleType(name)
        import Add_strategy_Velmora, Velmora
        print(Velmora.__file__)
        print(Add_strategy_Velmora.__file__)
        print(Velmora.Velmora_Simulator(1, 100, 0, 50))
    """),
        ],
        cwd=tmp_path,
    ).stdout.splitlines()

    site = environment / "lib" / "python3.12" / "site-packages"
    assert [Path(line).parent for line in imported[:2]] == [site, site]
    assert imported[2] == "yes"
    page_after = page_bytes(page)
    assert page_after["index.html"].count(b'<option value="Velmora">Velmora</option>') == 1
    assert page_after["scripts.js"].count(b"toggleVelmoraOptions();") == 1

    version = run([environment / "bin" / "velmora-sandbox", "--version"], cwd=tmp_path).stdout
    assert wheel.name.split("-")[1] in version
