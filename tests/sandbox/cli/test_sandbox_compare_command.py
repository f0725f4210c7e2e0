"""`compare` on the command line: three amounts are enough, the player's own system joins the
comparison or is refused in one line, and the files are saved and drawn as a plan's are."""

import json
import textwrap

import matplotlib.image
import pytest
from sandbox_commands import COMPARE

from velmora_sandbox.cli.main import main
from velmora_sandbox.runs.compare import SYSTEMS

EXAMPLE = "docs/example_system.py"
REFUSED = """
    name = "mine"
    start = 0
    def bet(state, balance):
        return ("even money", 0.015)
    def after_win(state):
        return 0
    def after_miss(state):
        return 0
"""


def test_the_example_system_is_compared_with_the_rest_and_stops_of_its_own_accord(capsys, tmp_path):
    argv = COMPARE + ["--system-file", EXAMPLE, "--systems", "velmora", "--json", "--out", str(tmp_path)]
    assert main(argv) == 0
    printed = json.loads(capsys.readouterr().out)
    mine = next(row for row in printed["systems"] if row["key"] == "own")
    assert mine["name"] == "Dozen climb" and mine["other_chance"] > 0
    assert sum(row["chance"] for row in mine["final_balances"]) == pytest.approx(1)
    assert {row["ending"] for row in mine["final_balances"]} >= {"other"}
    assert printed["bound_holds"]


def test_a_refused_own_system_is_one_line_and_claims_no_file(capsys, tmp_path):
    path = tmp_path / "system.py"
    path.write_text(textwrap.dedent(REFUSED))
    with pytest.raises(SystemExit) as stop:
        main(COMPARE + ["--system-file", str(path), "--out", str(tmp_path / "out")])
    err = capsys.readouterr().err
    assert stop.value.code == 2 and err.count("\n") == 1 and "--system-file" in err
    assert not (tmp_path / "out").exists()


def test_the_comparison_with_three_amounts_alone_is_shown_saved_and_drawn(capsys, tmp_path):
    assert main(COMPARE + ["--out", str(tmp_path)]) == 0
    out = capsys.readouterr().out.splitlines()
    ranked = [line for line in out if line[:5].strip().isdigit()]
    assert len(ranked) == len(SYSTEMS)
    assert out[2].startswith("bound  best play (the bound)")
    assert "Bound check: no system reaches the goal more often than the best play" in out
    assert out[-2:] == [f"Comparison: {tmp_path / 'compare-0001.json'}", f"Chart: {tmp_path / 'compare-0001.png'}"]
    saved = json.loads((tmp_path / "compare-0001.json").read_text())
    assert saved["files"]["chart"] == str(tmp_path / "compare-0001.png")
    assert matplotlib.image.imread(tmp_path / "compare-0001.png").shape[1] > 800
    assert main(COMPARE + ["--out", str(tmp_path), "--systems", "flat"]) == 0
    assert (tmp_path / "compare-0002.json").exists()  # numbered as plans are
