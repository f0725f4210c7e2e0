"""Both modules in a real one-folder bundle: the stand-in host program frozen with the stand-in
page as bundle data, started twice, and its chase held to the same program run unfrozen."""

import importlib.util
import json
import os
import re
import shlex
import subprocess
import sys
from dataclasses import dataclass
from pathlib import Path

import pytest
from stand_in_page import HOST_PAGE, PAGE_FILES, copy_page, page_bytes, run_python

STAND_IN_HOST = Path(__file__).with_name("stand_in_host.py")
# The host's own modules, as a host keeps them beside its program.
HOST_MODULES = Path(__file__).with_name("host_modules")
NAME = "stand-in-host"
README = Path(__file__).resolve().parents[2] / "README.md"
# What the README has a packager run before freezing a bundle that will be installed read-only:
# the patch applied to `page/` as the first start would apply it.
README_PATCH_BEFORE_FREEZING = (
    """python -c 'import os, sys; sys._MEIPASS = os.path.abspath("page"); import Add_strategy_Velmora'"""
)

if importlib.util.find_spec("PyInstaller") is None:
    pytest.skip("PyInstaller is not installed (make packaging-test installs it)", allow_module_level=True)


def freeze_command(dist: Path, work: Path, page: Path) -> list[str]:
    """The command the README gives packagers, with the output folders kept in the test's own.
    It names no hidden import: what `Velmora` and the sandbox import from compiled code or by
    name, the wheel's PyInstaller hooks name."""
    page_data = [f"--add-data={page / name}{os.pathsep}." for name in PAGE_FILES]
    return [
        sys.executable,
        "-m",
        "PyInstaller",
        "--noconfirm",
        "--onedir",
        f"--name={NAME}",
        *page_data,
        # Its charts are drawn on the Agg canvas: no window toolkit in the bundle.
        "--exclude-module=tkinter",
        f"--paths={HOST_MODULES}",
        "--log-level=WARN",
        f"--distpath={dist}",
        f"--workpath={work}",
        f"--specpath={work}",
        str(STAND_IN_HOST),
    ]


def test_the_readme_gives_these_commands():
    readme = README.read_text()
    freezing = re.search(r"```sh\n(pyinstaller .*?)```", readme, re.DOTALL)
    assert freezing, "the README's pyinstaller command"
    assert not [flag for flag in freezing.group(1).split() if flag.startswith("--hidden-import")]
    assert README_PATCH_BEFORE_FREEZING in readme


def identity(path: Path):
    status = path.stat()
    return status.st_ino, status.st_mtime_ns


class Start:
    """One start of the frozen program: what it reported and what the bundled page held after."""

    def __init__(self, executable: Path, page_directory: Path, folder: Path):
        folder.mkdir()
        report = folder / "report.json"
        completed = subprocess.run(
            [str(executable), str(report), str(folder / "out")],
            cwd=folder,
            capture_output=True,
            text=True,
            timeout=300,
        )
        assert completed.returncode == 0, completed.stderr
        self.stdout = completed.stdout
        self.report = json.loads(report.read_text())
        self.page = page_bytes(page_directory)
        self.identities = [identity(page_directory / name) for name in PAGE_FILES]


@dataclass
class Bundle:
    program: Path  # the bundle's folder
    page_directory: Path
    page_as_built: dict
    first: Start
    second: Start


def frozen(root: Path, page: Path) -> tuple[Path, Path]:
    """The stand-in host frozen with `page` as its data: the bundle's folder and where the page
    is in it."""
    root.mkdir(exist_ok=True)
    dist, work = root / "dist", root / "work"
    completed = subprocess.run(freeze_command(dist, work, page), cwd=root, capture_output=True, text=True, timeout=900)
    assert completed.returncode == 0, completed.stderr[-4000:]
    program = dist / NAME
    # Where the page went is the bundler's business; the frozen program says what it saw.
    pages = sorted(program.rglob("index.html"))
    assert len(pages) == 1, pages
    return program, pages[0].parent


@pytest.fixture(scope="module")
def bundle(tmp_path_factory) -> Bundle:
    root = tmp_path_factory.mktemp("bundle")
    program, page_directory = frozen(root, HOST_PAGE)
    page_as_built = page_bytes(page_directory)
    first = Start(program / NAME, page_directory, root / "first")
    second = Start(program / NAME, page_directory, root / "second")
    return Bundle(program, page_directory, page_as_built, first, second)


def test_bundle_finds_its_page_in_the_data_directory(bundle):
    assert bundle.page_as_built == page_bytes(HOST_PAGE)
    for start in (bundle.first, bundle.second):
        report = start.report
        assert report["frozen"] is True
        assert report["data_directory"] == str(bundle.page_directory)
        installer = report["installer"]
        assert installer["base_path"] == report["data_directory"]
        assert installer["pages"] == [str(bundle.page_directory / name) for name in PAGE_FILES]
        # both modules, and the host's own, were loaded from the bundle, not from this environment
        for module_file in (installer["file"], report["strategy_file"], *report["host_module_files"]):
            assert Path(module_file).is_relative_to(bundle.program)
        assert "An error occurred" not in start.stdout and "not found in file" not in start.stdout


def test_first_start_patches_the_page_once_and_later_starts_leave_it(bundle, patched_page):
    first, second = bundle.first, bundle.second

    assert first.page == page_bytes(patched_page)
    html, script = (first.page[name].decode() for name in PAGE_FILES)
    assert html.count('<option value="Velmora">Velmora</option>') == 1
    assert script.count("toggleVelmoraOptions();") == 1
    assert second.page == first.page
    assert second.identities == first.identities


def test_frozen_chase_and_plan_match_the_same_program_unfrozen(bundle, tmp_path):
    page = copy_page(tmp_path / "page")
    report = tmp_path / "report.json"
    run_python(
        f"""
        import runpy
        sys.argv = [{str(STAND_IN_HOST)!r}, *sys.argv[1:]]
        runpy.run_path({str(STAND_IN_HOST)!r}, run_name="__main__")
        """,
        cwd=tmp_path,
        meipass=page,
        args=[str(report), str(tmp_path / "out")],
        path=[HOST_MODULES],
    )
    unfrozen = json.loads(report.read_text())

    assert unfrozen["frozen"] is False
    assert unfrozen["chase"]["ledger_agrees"] and unfrozen["chase"]["chart_drawn"]
    assert unfrozen["chase"]["verdict"] in ("Won", "Lost", "Tied", "Table Limit")
    for start in (bundle.first, bundle.second):
        assert start.report["chase"] == unfrozen["chase"]
        assert start.report["plan"] == unfrozen["plan"]
    assert page_bytes(page) == bundle.first.page


def test_a_page_patched_before_freezing_is_never_written_by_the_bundle(tmp_path, patched_page):
    # A bundle installed read-only (Program Files, /opt) cannot patch its page at the first
    # start: the packager patches `page/` first, with the README's command, and freezes that.
    page = copy_page(tmp_path / "page")
    command = shlex.split(README_PATCH_BEFORE_FREEZING)
    assert command[0] == "python"
    patching = subprocess.run([sys.executable, *command[1:]], cwd=tmp_path, capture_output=True, text=True, timeout=300)
    assert (patching.returncode, patching.stdout, patching.stderr) == (0, "", "")
    assert page_bytes(page) == page_bytes(patched_page)

    program, page_directory = frozen(tmp_path / "read-only", page)
    as_built = [identity(page_directory / name) for name in PAGE_FILES]
    start = Start(program / NAME, page_directory, tmp_path / "start")
    assert "An error occurred" not in start.stdout and "not found in file" not in start.stdout
    assert start.page == page_bytes(patched_page)
    # not even rewritten with the same text (the test may run as root, who could write)
    assert start.identities == as_built
