"""What a run leaves in the output folder: records, balance lists, mail and chart, all readable."""

import json
import signal
import subprocess
import sys
import threading
from email import message_from_bytes
from email.policy import default

import matplotlib.image
import pytest

from velmora_sandbox.charts.balance import draw_balance_history
from velmora_sandbox.charts.style import ChartFrame
from velmora_sandbox.files.numbered import RunFiles
from velmora_sandbox.files.writing import replacing
from velmora_sandbox.table.graph import make_stavorn
from velmora_sandbox.table.host import SandboxHost
from velmora_sandbox.table.profiles import DEFAULT_TABLE
from velmora_sandbox.table.records import RECORD_COLUMNS, read_lists, read_records

CASINO, TABLE = DEFAULT_TABLE.casino, DEFAULT_TABLE.table


def finished_run(folder, verdict, balance):
    host = SandboxHost(DEFAULT_TABLE, out_dir=folder)
    host.save_balance([0, 1, 2])
    host.save_balance([100, 99, balance])
    host.save_data(["16/12/2026", CASINO, "Velmora", 1, 100, 10, balance, verdict, "0:01:20"])
    return host


def test_records_grow_run_by_run_and_lists_are_json(tmp_path):
    first = finished_run(tmp_path, "Won", 110.5)
    second = finished_run(tmp_path, "Lost", 50)
    assert (first.record_row, second.record_row) == (1, 2)
    rows = read_records(tmp_path / "records.csv")
    assert [row["result"] for row in rows] == ["Won", "Lost"]
    assert list(rows[0]) == list(RECORD_COLUMNS) and rows[0]["balance"] == "110.5"
    assert json.loads(first.files.balance.read_text()) == {"spins": [0, 1, 2], "balances": [100, 99, 110.5]}
    assert read_lists(second.files.balance) == [[0, 1, 2], [100, 99, 50]]
    assert first.files.balance != second.files.balance


@pytest.mark.parametrize(
    "send, args, subject, body",
    [
        (
            "send_email",
            (CASINO, TABLE, "me@example.org", "Won", "EUR", 1, 100, 110, 10, "0:01:20", "Velmora"),
            "Velmora at European Roulette: Won",
            "Final balance:    110.00 EUR",
        ),
        (
            "send_special_email",
            ("me@example.org", "EUR", 64, 10),
            "Lucky number chase stopped after 36 misses in a row",
            "Final balance: 64.00 EUR",
        ),
    ],
)
def test_mail_is_a_standard_eml_in_the_outbox(tmp_path, send, args, subject, body):
    host = SandboxHost(DEFAULT_TABLE, out_dir=tmp_path)
    getattr(host, send)(*args, from_addr="support@velmora.example")
    assert host.mail_path.parent == tmp_path / "outbox" and host.mail_path.suffix == ".eml"
    message = message_from_bytes(host.mail_path.read_bytes(), policy=default)
    assert message["From"] == "support@velmora.example"
    assert message["To"] == "me@example.org"
    assert message["Subject"] == subject
    assert message["Date"] and message["Message-ID"]
    assert body in message.get_content()


def test_live_graph_saves_the_history_it_was_handed_as_png(tmp_path):
    path = tmp_path / "chart.png"
    frame = ChartFrame("EUR", 100, goal_line=110, loss_line=50, heading=("Live Stats: Velmora",))
    stavorn = make_stavorn(path, draw=draw_balance_history, frame=frame)
    window = stavorn.LiveGraph("Live Stats", "Velmora", "assets/Kestrine_logo.ico", 100)
    spins, balances = [0], [100]
    window.update_graph("Velmora", spins, balances, 1)
    window.keep_alive()
    assert not path.exists()  # only a live window redraws before its run
    spins += [1, 2]
    balances += [99, 101]
    window.run()
    image = matplotlib.image.imread(path)
    assert image.shape[:2] == (450, 800)
    assert stavorn.windows == [window] and window.balances is balances


def test_runs_started_together_claim_different_numbers(tmp_path):
    (tmp_path / "run-0003-balance.json").write_text("[]")  # a number is taken by any of its files
    claimed, start = [], threading.Barrier(8)

    def claim():
        start.wait()
        claimed.append(RunFiles.claim(tmp_path).number)

    threads = [threading.Thread(target=claim) for _ in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert sorted(claimed) == list(range(4, 12))


def test_records_rows_are_numbered_by_where_they_landed(tmp_path):
    hosts = [finished_run(tmp_path, "Won", 110) for _ in range(3)]
    assert [host.record_row for host in hosts] == [1, 2, 3]
    assert (tmp_path / "records.csv").read_text().count("date,casino") == 1


def test_a_file_being_replaced_is_whole_or_untouched(tmp_path):
    path = tmp_path / "run-0001.json"
    path.write_text("old\n")
    with pytest.raises(KeyboardInterrupt):
        with replacing(path) as stream:
            stream.write(b"half of the new")
            raise KeyboardInterrupt
    assert path.read_text() == "old\n" and [p.name for p in tmp_path.iterdir()] == [path.name]
    with replacing(path) as stream:
        stream.write(b"new\n")
    assert path.read_text() == "new\n" and [p.name for p in tmp_path.iterdir()] == [path.name]


def test_the_next_run_removes_what_a_killed_run_left_half_written_and_nothing_else(tmp_path):
    for folder, name in ((tmp_path, "run-0001.json"), (tmp_path / "outbox", "run-0001-result.eml")):
        folder.mkdir(exist_ok=True)
        killed = subprocess.run(
            [sys.executable, "-c", KILLED_WHILE_WRITING, str(folder / name)], capture_output=True, timeout=60
        )
        assert killed.returncode == -signal.SIGKILL
    left = [path.name for path in tmp_path.rglob("*.tmp")]
    assert len(left) == 2 and all(name.startswith((".run-0001.json.", ".run-0001-result.eml.")) for name in left)
    (tmp_path / ".notes.tmp").write_text("not one of ours\n")
    with replacing(tmp_path / "plan-0001.png") as stream:  # a run going on beside the next one
        stream.write(b"half a chart")
        claimed = RunFiles.claim(tmp_path)
        assert claimed.number == 1
        claimed.release()  # its own mark that it is alive
        left = sorted(path.name for path in tmp_path.rglob("*.tmp"))
    assert len(left) == 2 and left[0] == ".notes.tmp" and left[1].startswith(".plan-0001.png.")
    assert (tmp_path / "plan-0001.png").read_bytes() == b"half a chart"


KILLED_WHILE_WRITING = """
import os, signal, sys
from velmora_sandbox.files.writing import replacing
with replacing(sys.argv[1]) as stream:
    stream.write(b"half of it")
    stream.flush()
    os.kill(os.getpid(), signal.SIGKILL)
"""
