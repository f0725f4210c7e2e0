"""The wheel a packager ships: `make wheel` builds it and repairs it into a manylinux wheel; here
auditwheel judges the result and a fresh environment that installs nothing but it uses it."""

import io
import os
import re
import subprocess
import sys
import textwrap
import zipfile
from pathlib import Path

import pytest
from elftools.elf.elffile import ELFFile
from stand_in_page import copy_page, page_bytes
from wheel_builds import made_wheel

ROOT = Path(__file__).resolve().parents[2]
BIN = Path(sys.executable).parent
# The floor the wheel is built for: manylinux2014, that is glibc 2.17, and at most these versions
# of the libraries that policy lets a wheel take from the system (the C++ runtime among them,
# though the modules carry their own).
FLOOR_TAGS = ("manylinux2014_{arch}", "manylinux_2_17_{arch}")
FLOOR_VERSIONS = {"GLIBC": (2, 17), "GLIBCXX": (3, 4, 19), "CXXABI": (1, 3, 7), "GCC": (4, 8, 0)}
STUBS = {
    "Velmora": ROOT / "strategy" / "Velmora.pyi",
    "Add_strategy_Velmora": ROOT / "installer" / "Add_strategy_Velmora.pyi",
}


def run(command, **kwargs):
    completed = subprocess.run(command, capture_output=True, text=True, timeout=600, **kwargs)
    assert completed.returncode == 0, completed.stdout + completed.stderr
    return completed


# Each wheel built here, by the fixture that finds it, with its ELF machine.
ARCHES = {"x86_64": ("wheel", "EM_X86_64"), "aarch64": ("aarch64_wheel", "EM_AARCH64")}


@pytest.fixture(params=ARCHES, scope="module")
def built(request) -> tuple[str, Path]:
    """An architecture and its wheel."""
    return request.param, request.getfixturevalue(ARCHES[request.param][0])


def test_auditwheel_places_the_wheel_at_the_floor(built):
    arch, wheel = built
    shown = " ".join(run([BIN / "auditwheel", "show", wheel]).stdout.split())

    policy = re.search(r'consistent with the following platform tag: "(manylinux_\d+_\d+_\w+?)"', shown)
    assert policy, shown
    floor = [tag.format(arch=arch) for tag in FLOOR_TAGS]
    assert policy.group(1) == floor[1]
    assert wheel.stem.split("-")[2:] == ["cp312", "cp312", ".".join(floor)]


def test_the_readme_names_the_wheel_the_build_makes(wheel):
    readme = (ROOT / "README.md").read_text()
    assert f"`build/wheelhouse/{wheel.name}`" in readme
    assert f"python -m pip install {wheel.name}" in readme


def needed_versions(library: bytes) -> set[str]:
    """The symbol versions a shared library needs from others: its .gnu.version_r section."""
    elf = ELFFile(io.BytesIO(library))
    section = elf.get_section_by_name(".gnu.version_r")
    assert section is not None
    return {auxiliary.name for _, auxiliaries in section.iter_versions() for auxiliary in auxiliaries}


def version_number(version: str) -> tuple[int, ...]:
    return tuple(int(part) for part in version.split("."))


def test_the_modules_need_nothing_above_the_floor(built):
    arch, wheel = built
    with zipfile.ZipFile(wheel) as archive:
        libraries = {name: archive.read(name) for name in archive.namelist() if name.endswith(".so")}
    # The two modules, and the sandbox's compiled exact solve and series chain, named for the
    # target's interpreter.
    modules = (
        "Velmora",
        "Add_strategy_Velmora",
        "velmora_sandbox/exact/_cent_balances",
        "velmora_sandbox/exact/_series_chain",
    )
    assert len(libraries) == len(modules)
    for module in modules:
        assert f"{module}.cpython-312-{arch}-linux-gnu.so" in libraries
    for name, library in libraries.items():
        assert ELFFile(io.BytesIO(library))["e_machine"] == ARCHES[arch][1], name
        versions = needed_versions(library)
        assert any(version.startswith("GLIBC_") for version in versions), name
        for version in versions:
            prefix, _, number = version.partition("_")
            assert prefix in FLOOR_VERSIONS, f"{name} needs {version}"
            assert version_number(number) <= FLOOR_VERSIONS[prefix], f"{name} needs {version}"


def test_wheel_ships_both_modules_and_their_stubs(wheel):
    with zipfile.ZipFile(wheel) as archive:
        names = archive.namelist()
        for module, stub in STUBS.items():
            assert [name for name in names if re.fullmatch(rf"{module}\.cpython-312-[^/]+\.so", name)]
            # beside the module for editors, as a stub-only package for type checkers
            for shipped in (f"{module}.pyi", f"{module}-stubs/__init__.pyi"):
                assert archive.read(shipped) == stub.read_bytes(), shipped
    assert "velmora_sandbox/cli/main.py" in names
    # A page inlines these when it is saved: without them no page could be written.
    for asset in ("chart.js", "plan_page.js", "series_page.js", "page.css"):
        assert f"velmora_sandbox/pages/{asset}" in names


def test_fresh_environment_with_only_the_wheel(wheel, fresh_environment, tmp_path):
    python = fresh_environment
    environment = python.parents[1]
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

    # What a packager asks an installed copy about the mailbox it sends from.
    asked = 'import importlib.metadata as m; print(m.distribution("velmora").read_text("support_mailbox.txt"), end="")'
    assert run([python, "-c", asked], cwd=tmp_path).stdout == "support@velmora.example\n"


# Seeded planning runs whose results the wheel's build must give bit for bit as the plain build
# does: int and float amounts, exact and rounded balance changes (0.125 and 2.675 land on or
# near ties), on every path of the native engine (one that this processor lacks runs the
# portable path instead).
SAME_RESULTS = textwrap.dedent("""
    import os, random, sys, types
    for name in ("Kestrine", "Stavorn"):
        sys.modules[name] = types.ModuleType(name)
    import Velmora
    for case in [(1, 100, 10, 50), (0.5, 100, 10, 50), (0.125, 100.02, 0.1, 5), (2.675, 200, 20, 100)]:
        random.seed(7)
        print(os.environ["VELMORA_NATIVE_ISA"], case, repr(Velmora.Velmora_Percentage(*case, True)),
              [Velmora.Velmora_Simulator(*case) for _ in range(50)], random.random())
""")


def test_two_builds_of_one_commit_are_the_same_bytes(wheel, tmp_path):
    _, again = made_wheel(tmp_path)
    assert again.name == wheel.name
    assert again.read_bytes() == wheel.read_bytes()
    # the same because every entry has the commit's time, not the build's
    with zipfile.ZipFile(again) as archive:
        assert len({entry.date_time for entry in archive.infolist()}) == 1


@pytest.mark.parametrize("isa", ["scalar", "avx2", "avx512"])
def test_the_wheel_plans_as_the_plain_build_does(fresh_environment, tmp_path, isa):
    chosen = {**os.environ, "VELMORA_NATIVE_ISA": isa}
    wheel_built = run([fresh_environment, "-c", SAME_RESULTS], cwd=tmp_path, env=chosen).stdout
    plain_built = run([sys.executable, "-c", SAME_RESULTS], cwd=tmp_path, env=chosen).stdout
    assert wheel_built == plain_built
    assert len(wheel_built.splitlines()) == 4
