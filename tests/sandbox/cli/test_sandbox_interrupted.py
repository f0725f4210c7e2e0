"""A real Ctrl-C (SIGINT) at each phase of `play`, `plan` and `play --chases`: afterwards the folder
agrees with itself, and the command ends with status 130 and the one line of that phase.

Each case runs the command in a child that stops at one moment of it, marks a file and waits;
the test sends SIGINT as soon as the mark appears. A Ctrl-C there either stops the command with
nothing half-saved, or is held until its files are whole.
"""

import contextlib
import csv
import json
import os
import signal
import subprocess
import sys
import time

import jsonschema
import pytest
from child_process import started

from velmora_sandbox.files.interrupts import SAVING_FIRST
from velmora_sandbox.files.schemas import schema

PLAY = ["play", "--number", "17", "--base-unit", "1", "--balance", "100", "--goal", "10", "--max-loss", "50"]
PLAN = ["plan", "--balance", "100", "--goal", "10", "--max-loss", "50", "--base-units", "1,2"]
SERIES = PLAY + ["--chases", "20", "--reset"]

# Stops at a moment of the command: either the call number `at` of `module.name`, or the first
# import of a module; marks the file argv[1] and waits there for the test's Ctrl-C.
CHILD = """
import atexit, importlib, importlib.abc, sys, time

mark, how, module, name, at = sys.argv[1:6]

def wait_for_ctrl_c():
    open(mark, "w").close()
    end = time.monotonic() + 2
    while time.monotonic() < end:
        time.sleep(0.01)

if how == "import":
    # Whether the module was imported whole before the Ctrl-C was let through.
    atexit.register(lambda: open(mark, "w").write(str(module in sys.modules)))

    class Finder(importlib.abc.MetaPathFinder):
        def find_spec(self, fullname, path, target=None):
            if fullname == module:
                sys.meta_path.remove(self)
                wait_for_ctrl_c()
            return None

    sys.meta_path.insert(0, Finder())
else:
    owner = importlib.import_module(module)
    for part in name.split(".")[:-1]:
        owner = getattr(owner, part)
    original, calls = getattr(owner, name.split(".")[-1]), [0]

    def stopping(*args, **kwargs):
        calls[0] += 1
        if calls[0] == int(at):
            wait_for_ctrl_c()
        return original(*args, **kwargs)

    setattr(owner, name.split(".")[-1], stopping)

sys.argv = ["velmora-sandbox", *sys.argv[6:]]
from velmora_sandbox.cli.main import command
sys.exit(command())
"""


def interrupted_at(tmp_path, stop, argv, printed=None):
    """Runs `argv` stopped at `stop` and interrupted there; `printed`, a list, gets its stdout."""
    mark, out = tmp_path / "mark", tmp_path / "out"
    command = [sys.executable, "-c", CHILD, mark, *stop, *argv, "--seed", "4", "--out", out]
    stdout = subprocess.DEVNULL if printed is None else tmp_path / "stdout"
    with contextlib.ExitStack() as stack:
        if printed is not None:
            stdout = stack.enter_context(open(stdout, "w"))
        child = stack.enter_context(started(command, stdout=stdout, stderr=subprocess.PIPE, text=True))
        deadline = time.monotonic() + 120
        while not mark.exists():
            assert child.poll() is None, child.stderr.read()
            assert time.monotonic() < deadline, "the child never reached its stop"
            time.sleep(0.01)
        child.send_signal(signal.SIGINT)
        err = child.communicate(timeout=120)[1]
    if printed is not None:
        printed.append((tmp_path / "stdout").read_text())
    return child.returncode, err, out


def rows(path):
    with path.open(newline="") as stream:
        return list(csv.DictReader(stream))


def assert_consistent(out):
    """Every file of the folder agrees with the others, and none is half-written."""
    assert [path for path in out.rglob("*") if path.name.endswith(".tmp")] == []
    runs = {int(path.stem[4:]): json.loads(path.read_text()) for path in out.glob("run-[0-9][0-9][0-9][0-9].json")}
    finished = {number: run for number, run in runs.items() if run["verdict"] is not None}
    listed = rows(out / "runs.csv") if (out / "runs.csv").exists() else []
    records = rows(out / "records.csv") if (out / "records.csv").exists() else []
    assert sorted(int(row["run"]) for row in listed) == sorted(finished)
    assert len(records) == len(finished)
    for number, run in runs.items():
        jsonschema.validate(run, schema("run"))
        if run["verdict"] is None:
            assert run["stop_reason"] == "interrupted"
            assert sorted(run["saved"]) == sorted(str(path) for path in out.rglob(f"run-{number:04d}-*"))
        else:
            assert records[run["files"]["record_row"] - 1]["result"] == run["verdict"]
            assert all(os.path.exists(run["files"][key]) for key in ("balance_history", "mail", "chart"))
    for path in out.glob("plan-[0-9][0-9][0-9][0-9].json"):
        plan = json.loads(path.read_text())
        jsonschema.validate(plan, schema("plan"))
        assert plan["candidates"] and plan["unsaved"] == []
        assert all(os.path.exists(name) for name in plan["files"].values() if name)
    for path in out.glob("series-[0-9][0-9][0-9][0-9].json"):
        series = json.loads(path.read_text())
        jsonschema.validate(series, schema("series"))
        assert len(rows(path.with_suffix(".csv"))) == series["played"] == len(series["chase_list"])
        assert series["interrupted"] == (series["played"] < series["chases"])


def run_line(out):
    return out / "run-0001.json"


CASES = [
    # play
    (
        ("import", "numpy", "-", "0"),
        PLAY,
        lambda out: "interrupted",
        lambda out: (out.parent / "mark").read_text() == "True" and (not out.exists() or list(out.iterdir()) == []),
    ),
    (
        ("call", "velmora_sandbox.table.host", "SandboxHost.result_check", "3"),
        PLAY,
        lambda out: f"interrupted: the chase did not finish; {run_line(out)} keeps its settings and seed",
        lambda out: json.loads(run_line(out).read_text())["stop_reason"] == "interrupted",
    ),
    (
        ("call", "velmora_sandbox.table.host", "SandboxHost.format_time", "1"),
        PLAY,
        lambda out: f"interrupted: the chase did not finish; {run_line(out)} keeps its settings and seed",
        lambda out: not (out / "records.csv").exists() and json.loads(run_line(out).read_text())["spins"] > 0,
    ),
    pytest.param(
        ("call", "velmora_sandbox.table.host", "SandboxHost.save_data", "1"),
        PLAY,
        lambda out: f"interrupted: the chase had ended, and its files are saved whole; {run_line(out)} has its outcome",
        lambda out: json.loads(run_line(out).read_text())["verdict"] == "Won",
        marks=pytest.mark.ctrl_c,
    ),
    (
        ("call", "velmora_sandbox.runs.saving", "draw_balance_history", "1"),
        PLAY,
        lambda out: f"interrupted: the chase had ended, and its files are saved whole; {run_line(out)} has its outcome",
        lambda out: json.loads(run_line(out).read_text())["files"]["chart"] is not None,
    ),
    # plan
    (
        ("call", "velmora_sandbox.cli.plan", "plan_base_unit", "1"),
        PLAN,
        lambda out: "interrupted: the plan did not finish and nothing was saved",
        lambda out: list(out.iterdir()) == [],
    ),
    (
        ("call", "velmora_sandbox.charts.plan", "draw_plan", "1"),
        PLAN,
        lambda out: f"interrupted: the plan was made, and its files are saved whole; {out / 'plan-0001.json'} has it",
        lambda out: len(json.loads((out / "plan-0001.json").read_text())["candidates"]) == 2,
    ),
    # play --chases
    pytest.param(
        ("call", "velmora_sandbox.runs.series_table", "play_strategy", "4"),
        SERIES,
        lambda out: (
            f"interrupted after 3 of 20 chases; {out / 'series-0001.json'} and its files keep the chases played"
        ),
        lambda out: json.loads((out / "series-0001.json").read_text())["played"] == 3,
        marks=pytest.mark.ctrl_c,
    ),
    (
        ("call", "velmora_sandbox.charts.series", "draw_series", "1"),
        SERIES,
        lambda out: (
            f"interrupted after 20 of 20 chases; {out / 'series-0001.json'} and its files keep the chases played"
        ),
        lambda out: json.loads((out / "series-0001.json").read_text())["played"] == 20,
    ),
]


@pytest.mark.parametrize(
    "stop, argv, line, kept",
    CASES,
    ids=[
        "play: importing numpy",
        "play: at the table",
        "play: after the last spin",
        "play: storing the record",
        "play: drawing the chart",
        "plan: planning",
        "plan: saving",
        "series: playing",
        "series: saving",
    ],
)
def test_a_ctrl_c_at_any_phase_leaves_the_folder_consistent(tmp_path, stop, argv, line, kept):
    status, err, out = interrupted_at(tmp_path, stop, argv)
    said = err.splitlines()
    assert (status, said[-1]) == (130, f"velmora-sandbox: {line(out)}")
    # A Ctrl-C that came while files were written says so at once, before the last line.
    assert said[:-1] in ([], [SAVING_FIRST.strip()]) and err.endswith("\n")
    assert kept(out)
    if out.exists():
        assert_consistent(out)


@pytest.mark.ctrl_c
def test_a_series_interrupted_with_json_prints_the_chases_it_kept(tmp_path):
    printed = []
    stop = ("call", "velmora_sandbox.runs.series_table", "play_strategy", "4")
    status, _, out = interrupted_at(tmp_path, stop, SERIES + ["--json"], printed)
    document = json.loads(printed[0])
    assert status == 130 and document["played"] == 3 and document["interrupted"]
    assert document == json.loads((out / "series-0001.json").read_text())
    jsonschema.validate(document, schema("series"))
