"""Commands killed with SIGKILL at random moments into one folder, then one command run to its end:
the folder agrees with itself, whatever the kills cut short."""

import csv
import json
import os
import random
import signal
import subprocess
import sys
import time

import jsonschema
from sandbox_commands import PLAN, PLAY

from velmora_sandbox.files.schemas import schema

COMMANDS = [
    PLAY,
    PLAY + ["--live-stats"],
    PLAN + ["--base-units", "1,2"],
    PLAY + ["--chases", "30", "--reset"],
]


def sandbox(argv, out, seed: int):
    return [sys.executable, "-m", "velmora_sandbox", *argv, "--seed", str(seed), "--out", str(out)]


def rows(path):
    if not path.exists():
        return []
    with path.open(newline="") as stream:
        return list(csv.DictReader(stream))


def assert_whole(out):
    """Every record row has its run row and document, every document its schema allows says how
    its command ended, and every file a document names is there."""
    assert [path.name for path in out.rglob("*.tmp")] == []
    runs = {int(path.stem[4:]): json.loads(path.read_text()) for path in out.glob("run-[0-9][0-9][0-9][0-9].json")}
    finished = {number: run for number, run in runs.items() if run["verdict"] is not None}
    for run in runs.values():
        jsonschema.validate(run, schema("run"))
        assert run["verdict"] is not None or run["stop_reason"] in ("interrupted", "failed")
    listed, records = rows(out / "runs.csv"), rows(out / "records.csv")
    assert sorted(int(row["run"]) for row in listed) == sorted(finished)
    assert sorted(run["files"]["record_row"] for run in finished.values()) == list(range(1, len(records) + 1))
    for number, run in finished.items():
        assert records[run["files"]["record_row"] - 1]["result"] == run["verdict"]
        assert listed[run["files"]["runs_row"] - 1]["run"] == str(number)
        named = [run["files"][key] for key in ("balance_history", "mail", "chart")]
        assert all(os.path.exists(path) for path in named if path is not None)
    for kind in ("plan", "series"):
        for path in out.glob(f"{kind}-[0-9][0-9][0-9][0-9].json"):
            document = json.loads(path.read_text())
            assert "planning" not in document and "playing" not in document, path.name
            jsonschema.validate(document, schema(kind))


def test_commands_killed_at_any_moment_leave_a_folder_the_next_command_makes_whole(tmp_path):
    out, draw = tmp_path / "out", random.Random(37)
    kills = 0
    for seed in range(16):
        argv = draw.choice(COMMANDS)
        with subprocess.Popen(sandbox(argv, out, seed), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) as child:
            time.sleep(draw.uniform(0.3, 2.5))
            if child.poll() is None:
                child.send_signal(signal.SIGKILL)
                kills += 1
            child.wait(timeout=120)
    assert kills >= 8  # most of them cut short, at moments spread over start-up, play and saving
    finished = subprocess.run(sandbox(PLAY, out, 99), capture_output=True, text=True, timeout=300)
    assert finished.returncode == 0, finished.stderr
    assert_whole(out)
