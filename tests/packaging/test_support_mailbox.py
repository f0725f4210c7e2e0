"""The support mailbox is a setting of each build: `make wheel` runs from one checkout, given a
mailbox or not, each carry their own, in the module, in what a packager reads and in the
version, and any text (quotes, backslashes, beyond ASCII) reaches the module as it was given."""

import hashlib
import os
import subprocess
import sys
import zipfile
from pathlib import Path

import pytest
from wheel_builds import ROOT, made_wheel

DEFAULT = "support@velmora.example"
AWKWARD = '"Velmora Support \\ Hilfe" <hilfe@bücher.example>'


def carried(wheel: Path) -> tuple[str, str, bytes]:
    """The wheel's version, the mailbox its metadata tells and its `Velmora` module."""
    with zipfile.ZipFile(wheel) as archive:
        [told] = [name for name in archive.namelist() if name.endswith(".dist-info/support_mailbox.txt")]
        [module] = [name for name in archive.namelist() if name.startswith("Velmora.") and name.endswith(".so")]
        [metadata] = [name for name in archive.namelist() if name.endswith(".dist-info/METADATA")]
        [version] = [line[9:] for line in archive.read(metadata).decode().splitlines() if line.startswith("Version: ")]
        return version, archive.read(told).decode(), archive.read(module)


@pytest.mark.parametrize(
    "mailbox", ["help@example.org", AWKWARD, None], ids=["given", "quotes, backslash, non-ASCII", "then not given"]
)
def test_each_build_carries_the_mailbox_it_is_given(tmp_path, mailbox):
    # Run in this order, each build reuses a build folder that the one before configured with
    # another mailbox.
    expected = mailbox or DEFAULT
    output, wheel = made_wheel(tmp_path, mailbox=mailbox)
    assert f"Support mailbox baked in: {expected}\n" in output
    version, told, module = carried(wheel)
    assert told == expected + "\n"
    assert module.count(expected.encode() + b"\0") == 1
    assert (b"help@example.org" in module) == (mailbox == "help@example.org")
    label = f"+mailbox.{hashlib.sha256(expected.encode()).hexdigest()[:8]}" if mailbox else ""
    assert version == "0.1.0" + label
    assert wheel.name.startswith(f"velmora-{version}-cp312-cp312-")


def installed_mailbox(environment: Path) -> str:
    asked = 'import importlib.metadata as m; print(m.distribution("velmora").read_text("support_mailbox.txt"), end="")'
    return subprocess.run(
        [environment / "bin" / "python", "-c", asked], capture_output=True, text=True, check=True
    ).stdout


def test_a_flavour_installed_over_another_replaces_it(tmp_path, wheel):
    _, flavour = made_wheel(tmp_path / "flavour", mailbox="help@example.org")
    environment = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", environment], check=True)
    for installed, expected in ((wheel, DEFAULT), (flavour, "help@example.org"), (wheel, DEFAULT)):
        pip = [environment / "bin" / "python", "-m", "pip", "install", "-q", "--no-deps", installed]
        subprocess.run([*pip, "--disable-pip-version-check"], check=True, capture_output=True)
        assert installed_mailbox(environment) == expected + "\n"


@pytest.mark.parametrize(
    "how, refusal",
    [
        ({"mailbox": "help@example.org\nBcc: everyone@example.org"}, "holds a control character (byte 0x0a)"),
        ({"mailbox": ""}, "The support mailbox is empty"),
        ({"cmake_args": "-DVELMORA_SUPPORT_MAILBOX=help@example.org"}, "is not the one the version 0.1.0 names"),
    ],
    ids=["a line break", "empty", "past the version"],
)
def test_a_mailbox_the_build_cannot_carry_is_refused(tmp_path, how, refusal):
    # Refused when CMake configures, before anything is compiled.
    command = [sys.executable, "-m", "pip", "wheel", "-q", "--no-build-isolation", "--no-deps"]
    command += [f"-Cbuild-dir={tmp_path / 'build'}", "-w", tmp_path / "wheel", ROOT]
    if "mailbox" in how:
        command.append(f"-Ccmake.define.VELMORA_SUPPORT_MAILBOX={how['mailbox']}")
    environment = {**os.environ, "CMAKE_ARGS": how.get("cmake_args", "")}
    completed = subprocess.run(command, capture_output=True, text=True, env=environment, timeout=600)
    assert completed.returncode != 0
    assert refusal in " ".join((completed.stdout + completed.stderr).split())
    assert not (tmp_path / "wheel").exists() or list((tmp_path / "wheel").iterdir()) == []
