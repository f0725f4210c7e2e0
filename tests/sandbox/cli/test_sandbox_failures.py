"""When something goes wrong around a run, nothing computed is lost and the exit status says what.

The command runs as a player runs it, in a subprocess of its own, wherever a signal, a pipe or a
second process at the same time is part of the case.
"""

import contextlib
import errno
import json
import os
import signal
import subprocess
import sys
import types
from pathlib import Path

import pytest
from child_process import started as started_child
from matplotlib.figure import Figure
from sandbox_commands import PLAN as PLAN_OPTIONS
from sandbox_commands import PLAY, plan_rows

from velmora_sandbox.cli import common
from velmora_sandbox.cli.main import main
from velmora_sandbox.table.records import read_records

SANDBOX = [sys.executable, "-m", "velmora_sandbox"]
PLAN = PLAN_OPTIONS + ["--base-units", "1,2"]
# The table light stays on for the first N checks, and each check prints a line: a chase that
# prints far more than a pipe holds before its first spin.
LONG_LIGHT_WAIT = ["--light-checks", "20000"]


def sandbox(argv):
    return subprocess.run(SANDBOX + argv, capture_output=True, text=True, timeout=120)


def started(argv):
    """The command in a child that takes Ctrl-C as a player's does, killed if its test leaves it running."""
    return started_child(SANDBOX + argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def half_written(folder):
    return [path for path in folder.rglob("*") if path.name.endswith(".tmp")]


def under_a_file(tmp_path):
    (tmp_path / "notes.txt").write_text("a file, not a folder\n")
    return tmp_path / "notes.txt" / "out"


def a_file(tmp_path):
    (tmp_path / "out").write_text("a file, not a folder\n")
    return tmp_path / "out"


def read_only(tmp_path):
    if os.geteuid() == 0:
        pytest.skip("root writes into read-only folders")
    (tmp_path / "out").mkdir(mode=0o555)
    return tmp_path / "out"


@pytest.mark.parametrize("command", [PLAY, PLAN], ids=["play", "plan"])
@pytest.mark.parametrize("unusable", [under_a_file, a_file, read_only])
def test_an_unusable_out_is_refused_before_anything_is_played(tmp_path, command, unusable):
    out = unusable(tmp_path)
    done = sandbox(command + ["--out", str(out)])
    assert done.returncode == 2 and done.stdout == ""
    assert done.stderr.count("\n") == 1
    said = "is a file, not a folder" if unusable is a_file else "cannot "
    assert done.stderr.startswith(f"velmora-sandbox {command[0]}: error: argument --out: ") and said in done.stderr
    assert done.stderr.endswith(f"(see velmora-sandbox {command[0]} --help)\n")


@pytest.fixture
def full_disk(monkeypatch):
    def savefig(self, *args, **kwargs):
        raise OSError(errno.ENOSPC, "No space left on device")

    monkeypatch.setattr(Figure, "savefig", savefig)


def test_a_chart_that_cannot_be_saved_leaves_the_plan_shown_and_saved(velmora, full_disk, capsys, tmp_path):
    assert main(PLAN + ["--seed", "3", "--out", str(tmp_path)]) == 1
    out, err = capsys.readouterr()
    assert "Chosen base unit: " in out and len(plan_rows(out)) == 2
    assert out.splitlines()[-6] == "Chart: not saved"
    assert out.splitlines()[-5].startswith("Final balances: not saved")
    assert out.splitlines()[-4:-2] == ["Done by spin n: not saved", "Down at least x: not saved"]
    assert (
        out.splitlines()[-2]
        == f"Playbook: {tmp_path / 'plan-0001-playbook.csv'} (the best play's bet at every balance it reaches)"
    )
    # The page draws no picture of matplotlib's, so a full disk there is a chart's alone.
    assert out.splitlines()[-1].startswith(f"Page: {tmp_path / 'plan-0001.html'} ")
    assert err == "".join(
        f"velmora-sandbox: could not save the chart {tmp_path / name}: No space left on device\n"
        for name in ("plan-0001.png", "plan-0001-final.png", "plan-0001-spins.png", "plan-0001-dips.png")
    )
    plan = json.loads((tmp_path / "plan-0001.json").read_text())
    assert plan["files"]["chart"] is None and plan["files"]["final_balances"] is None
    assert len(plan["candidates"]) == 2
    assert half_written(tmp_path) == [] and not (tmp_path / "plan-0001.png").exists()


def test_a_chart_that_cannot_be_saved_leaves_the_chase_saved(velmora, full_disk, capsys, tmp_path):
    assert main(PLAY + ["--seed", "8", "--live-stats", "--out", str(tmp_path)]) == 1
    out, err = capsys.readouterr()
    assert "Verdict: Won" in out and "Chart: not saved" in out
    assert err.splitlines() == [
        f"velmora-sandbox: could not save the chart {tmp_path / 'run-0001-chart.png'}: No space left on device"
    ]
    assert [row["result"] for row in read_records(tmp_path / "records.csv")] == ["Won"]
    assert json.loads((tmp_path / "run-0001.json").read_text())["unsaved"]
    assert half_written(tmp_path) == []


def test_a_closed_stdout_does_not_stop_the_chase(tmp_path):
    with started(PLAY + LONG_LIGHT_WAIT + ["--seed", "8", "--out", str(tmp_path)]) as process:
        assert process.stdout.readline().startswith("Velmora at Sandbox Casino")
        process.stdout.close()  # what `| head -1` does
        status = process.wait(timeout=120)
        assert (status, process.stderr.read()) == (0, "")
    run = json.loads((tmp_path / "run-0001.json").read_text())
    assert (run["verdict"], run["stop_reason"], run["seed"]) == ("Won", "goal", 8)
    assert [row["result"] for row in read_records(tmp_path / "records.csv")] == ["Won"]
    assert run["files"]["chart"] and run["files"]["mail"] and run["unsaved"] == []


@pytest.mark.ctrl_c
def test_ctrl_c_ends_with_one_line_status_130_and_no_half_written_file(tmp_path):
    with started(PLAY + ["--light-checks", "10000000", "--seed", "8", "--out", str(tmp_path)]) as process:
        assert process.stdout.readline().startswith("Velmora at Sandbox Casino")
        process.send_signal(signal.SIGINT)
        out, err = process.communicate(timeout=120)
    assert process.returncode == 130
    assert err == (
        f"velmora-sandbox: interrupted: the chase did not finish; "
        f"{tmp_path / 'run-0001.json'} keeps its settings and seed\n"
    )
    run = json.loads((tmp_path / "run-0001.json").read_text())
    assert (run["stop_reason"], run["seed"], run["verdict"]) == ("interrupted", 8, None)
    assert half_written(tmp_path) == [] and not (tmp_path / "records.csv").exists()


def test_two_plays_at_once_into_one_folder_keep_both_runs(tmp_path):
    with contextlib.ExitStack() as children:
        processes = [
            children.enter_context(started(PLAY + ["--seed", str(seed), "--out", str(tmp_path)])) for seed in (1, 2)
        ]
        for process in processes:
            process.communicate(timeout=120)
            assert process.returncode == 0
    runs = [json.loads((tmp_path / f"run-000{n}.json").read_text()) for n in (1, 2)]
    assert sorted(run["seed"] for run in runs) == [1, 2]
    assert sorted(run["files"]["record_row"] for run in runs) == [1, 2]
    assert sorted(run["files"]["runs_row"] for run in runs) == [1, 2]
    records = read_records(tmp_path / "records.csv")
    assert sorted(row["result"] for row in records) == sorted(run["verdict"] for run in runs)
    assert sorted(row["seed"] for row in read_records(tmp_path / "runs.csv")) == ["1", "2"]
    for run in runs:
        balances = json.loads(Path(run["files"]["balance_history"]).read_text())["balances"]
        assert balances[-1] == run["final_balance"]
        assert os.path.exists(run["files"]["mail"]) and os.path.exists(run["files"]["chart"])


def test_a_strategy_error_is_one_line_status_3_and_the_run_says_so(monkeypatch, capsys, tmp_path):
    def broken_strategy(*args):
        raise ZeroDivisionError("division by zero")

    monkeypatch.setattr(
        common,
        "velmora",
        lambda: types.SimpleNamespace(Kestrine=None, Stavorn=None, time=None, Velmora_Strategy=broken_strategy),
    )
    assert main(PLAY + ["--seed", "5", "--out", str(tmp_path)]) == 3
    err = capsys.readouterr().err
    assert err == (
        f"velmora-sandbox: the chase failed: ZeroDivisionError: division by zero "
        f"({tmp_path / 'run-0001.json'} keeps its settings and seed)\n"
    )
    run = json.loads((tmp_path / "run-0001.json").read_text())
    assert (run["stop_reason"], run["seed"]) == ("failed", 5)


@pytest.mark.parametrize("stdout", ["closed", "full"])
@pytest.mark.parametrize(
    "argv, saved",
    [
        (PLAY + ["--seed", "2"], "run-0001.json"),
        (PLAN_OPTIONS + ["--base-units", "1,2", "--seed", "2", "--json"], "plan-0001.json"),
        (PLAY + ["--chases", "5", "--seed", "2", "--json"], "series-0001.json"),
    ],
    ids=["play", "plan", "series"],
)
def test_an_unwritable_standard_output_neither_fails_nor_stops_the_work(tmp_path, stdout, argv, saved):
    out = tmp_path / "out"
    with open(os.devnull if stdout == "closed" else "/dev/full", "w") as sink:
        done = subprocess.run(
            [sys.executable, "-m", "velmora_sandbox", *argv, "--out", str(out)],
            stdout=subprocess.DEVNULL if stdout == "closed" else sink,
            stderr=subprocess.PIPE,
            text=True,
            timeout=300,
            # A closed standard output: the child starts with descriptor 1 shut.
            preexec_fn=(lambda: os.close(1)) if stdout == "closed" else None,
        )
    assert done.returncode == 0 and "Traceback" not in done.stderr
    assert ("could not be written (No space left on device)" in done.stderr) == (stdout == "full")
    document = json.loads((out / saved).read_text())
    assert document.get("playing") is None and document.get("planning") is None
