"""A full disk: every CSV row is whole or reported unsaved, a new CSV has its header or does not
exist, and the row numbers reported are the rows' own.

The appends run in a child process under a file-size limit, where a write past the limit is cut
short and the next one refused, as on a disk that fills up; the plays run on a small tmpfs,
which only root can mount.
"""

import csv
import json
import os
import subprocess
import sys
import textwrap

import pytest

from velmora_sandbox.cli.main import main
from velmora_sandbox.runs.saving import RUN_COLUMNS
from velmora_sandbox.table.records import RECORD_COLUMNS

PLAY = ["play", "--number", "17", "--base-unit", "1", "--balance", "100", "--goal", "10", "--max-loss", "50"]

HEADER = "date,casino,strategy\r\n"
ROW = "16/12/2026,Sandbox Casino,Velmora\r\n"  # 36 bytes


def appended_under_limit(folder, limit, rows):
    """Appends `rows` rows to folder/runs.csv in a child whose files may not grow past `limit`
    bytes; returns what each append returned, or the name of its error."""
    script = textwrap.dedent(
        f"""
        import json, resource, sys
        from velmora_sandbox.files.writing import append_whole
        resource.setrlimit(resource.RLIMIT_FSIZE, ({limit}, resource.RLIM_INFINITY))
        results = []
        for _ in range({rows}):
            try:
                results.append(append_whole(sys.argv[1], {ROW!r}, {HEADER!r}))
            except OSError as error:
                results.append(error.__class__.__name__)
        print(json.dumps(results))
        """
    )
    done = subprocess.run(
        [sys.executable, "-c", script, str(folder / "runs.csv")], capture_output=True, text=True, check=True
    )
    return json.loads(done.stdout)


@pytest.mark.parametrize(
    "before, limit, results, after",
    [
        # No room for the header: no file, not an empty one.
        (None, len(HEADER) - 1, ["OSError"], None),
        # Room for the header and two rows; the third is cut at the limit and undone.
        (None, len(HEADER) + 2 * len(ROW) + 10, [1, 2, "OSError", "OSError"], HEADER + 2 * ROW),
        # A file left empty by an older run gets its header before the row.
        ("", 1000, [1, 2], HEADER + 2 * ROW),
        # A row torn before rows could be undone stays, and the next starts a line of its own.
        (HEADER + ROW[:10], 1000, [2], HEADER + ROW[:10] + "\n" + ROW),
    ],
    ids=["no room for the header", "no room for the row", "empty file", "torn row"],
)
def test_an_append_is_whole_or_undone_and_numbered_by_its_row(tmp_path, before, limit, results, after):
    path = tmp_path / "runs.csv"
    if before is not None:
        path.write_bytes(before.encode())
    assert appended_under_limit(tmp_path, limit, len(results)) == results
    assert (path.read_bytes().decode() if path.exists() else None) == after
    assert [p.name for p in tmp_path.iterdir()] == ([] if after is None else ["runs.csv"])


@pytest.fixture
def small_disk(tmp_path):
    """A 160 KiB tmpfs: room for a few runs, each of whose chart takes about 40 KiB."""
    folder = tmp_path / "small"
    folder.mkdir()
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=160k", "tmpfs", str(folder)], capture_output=True)
    if mounted.returncode != 0:
        pytest.skip("cannot mount a tmpfs here (it takes root): " + mounted.stderr.decode().strip())
    try:
        yield folder
    finally:
        subprocess.run(["umount", str(folder)], check=True)


def documents(text):
    """The JSON documents printed one after another."""
    decoder, found, at = json.JSONDecoder(), [], 0
    text = text.strip()
    while at < len(text):
        document, at = decoder.raw_decode(text, at)
        found.append(document)
        at += len(text[at:]) - len(text[at:].lstrip())
    return found


def test_plays_on_a_filling_disk_keep_every_row_whole_or_say_it_was_not_saved(velmora, small_disk, capsys):
    def play(seed):
        try:
            return main(PLAY + ["--seed", str(seed), "--json", "--out", str(small_disk)])
        except SystemExit as refused:  # the folder had no room left even for the run's settings
            return refused.code

    statuses = [play(seed) for seed in range(8)]
    runs = documents(capsys.readouterr().out)
    assert 0 in statuses and 1 in statuses  # the disk filled up along the way
    assert len(runs) == statuses.count(0) + statuses.count(1)
    for name, columns, row_key, column, value in (
        ("records.csv", RECORD_COLUMNS, "record_row", "result", "verdict"),
        ("runs.csv", RUN_COLUMNS, "runs_row", "run", "run"),
    ):
        with (small_disk / name).open(newline="") as stream:
            lines = list(csv.reader(stream))
        assert lines[0] == list(columns) and all(len(line) == len(columns) for line in lines)
        saved = [run for run in runs if run["files"][row_key] is not None]
        assert sorted(run["files"][row_key] for run in saved) == list(range(1, len(lines)))
        for run in runs:
            row = run["files"][row_key]
            if row is None:
                assert any(name in problem for problem in run["unsaved"])
            else:
                assert lines[row][columns.index(column)] == str(run[value])
    assert any(run["files"]["runs_row"] is None or run["files"]["record_row"] is None for run in runs)
    assert not [path for path in small_disk.rglob("*") if path.name.endswith(".tmp")]
    # Every file a run names is there, and a start refused for want of room left no document.
    for run in runs:
        assert all(
            run["files"][key] is None or os.path.exists(run["files"][key])
            for key in ("balance_history", "mail", "chart")
        )
    assert all(json.loads(path.read_text()) for path in small_disk.glob("run-[0-9][0-9][0-9][0-9].json"))
