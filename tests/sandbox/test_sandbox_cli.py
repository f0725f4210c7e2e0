"""The command line: argument errors, help, and what `play` and `plan` show."""
import re

import matplotlib.image
import pytest

from velmora_sandbox import cli
from velmora_sandbox.records import read_lists

from test_sandbox_play import cheating_strategy

PLAY = ["play", "--number", "17", "--base-unit", "1", "--balance", "100", "--goal", "10",
        "--max-loss", "50"]
PLAN = ["plan", "--balance", "100", "--goal", "10", "--max-loss", "50"]


def with_option(argv, option, value):
    """`argv` with `option` set to `value`, or left out when `value` is None."""
    argv = list(argv)
    if option in argv:
        at = argv.index(option)
        del argv[at:at + 2]
    return argv + ([option, value] if value is not None else [])


@pytest.mark.parametrize("argv, message", [
    ([], "the following arguments are required: {play,plan}"),
    (with_option(PLAY, "--number", None), "the following arguments are required: --number"),
    (with_option(PLAY, "--number", "0"), "--number: must be a whole number from 1 to 36, not '0'"),
    (with_option(PLAY, "--number", "37"), "from 1 to 36, not '37'"),
    (with_option(PLAY, "--number", "x"), "from 1 to 36, not 'x'"),
    (with_option(PLAY, "--base-unit", "0"), "--base-unit: must be more than 0, not 0"),
    (with_option(PLAY, "--base-unit", "0.125"), "0.125 has more than two decimals"),
    (with_option(PLAY, "--base-unit", "abc"), "--base-unit: not a number: 'abc'"),
    (with_option(PLAY, "--base-unit", "nan"), "--base-unit: not a number: 'nan'"),
    (with_option(PLAY, "--balance", "-5"), "--balance: must be more than 0, not -5"),
    (with_option(PLAY, "--goal", "-1"), "--goal: must not be negative, not -1"),
    (with_option(PLAY, "--table", "Nope"), "--table: unknown table 'Nope'"),
    (with_option(with_option(PLAY, "--table", "French Roulette Gold"), "--base-unit", "0.3"),
     "--base-unit: at table 'French Roulette Gold' a stake of 0.30 cannot be made"),
    (with_option(PLAY, "--seed", "-3"), "--seed: must be a whole number of 0 or more, not '-3'"),
    (PLAY + ["--colour", "red"], "unrecognized arguments: --colour red"),
    (with_option(PLAN, "--base-units", ","), "--base-units: give at least one base unit"),
    (with_option(PLAN, "--base-units", "1,x"), "--base-units: not a number: 'x'"),
    (with_option(PLAN, "--max-loss", "1e999"), "--max-loss: too large: '1e999'"),
])
def test_argument_errors_are_one_line_and_status_2(capsys, argv, message):
    with pytest.raises(SystemExit) as stop:
        cli.main(argv)
    out, err = capsys.readouterr()
    assert stop.value.code == 2 and out == ""
    assert err.count("\n") == 1 and err.startswith("velmora-sandbox")
    assert message in err


@pytest.mark.parametrize("argv, usage", [
    (["--help"], "usage: velmora-sandbox [-h] {play,plan}"),
    (["play", "--help"], "usage: velmora-sandbox play [-h] --number NUMBER"),
    (["plan", "--help"], "usage: velmora-sandbox plan [-h] --balance BALANCE"),
])
def test_help(capsys, argv, usage):
    with pytest.raises(SystemExit) as stop:
        cli.main(argv)
    assert stop.value.code == 0 and capsys.readouterr().out.startswith(usage)


def test_play_shows_every_spin_and_the_report(velmora, capsys, tmp_path):
    status = cli.main(PLAY + ["--seed", "8", "--out", str(tmp_path)])
    out = capsys.readouterr().out.splitlines()
    assert status == 0
    assert out[0].startswith("Velmora at Sandbox Casino, table European Roulette (EUR): lucky "
                             "number 17, base unit 1, balance 100, goal 10, max loss 50, seed 8")
    spins, balances = read_lists(tmp_path / "run-0001-balance.json")
    spin_lines = [line for line in out if re.match(r"\s*\d+\s+\d+\s+\S", line)]
    assert len(spin_lines) == spins[-1]
    assert spin_lines[-1].split()[-1] == f"{balances[-1]:.2f}"  # the table's balance, last spin
    report = dict(line.split(": ", 1) for line in out[len(spin_lines) + 2:])
    assert report["Verdict"] in {"Won", "Lost", "Tied", "Table Limit"}
    assert re.fullmatch(r"\d+:\d\d:\d\d of table time", report["Duration"])
    for key in ("Balance history", "Mail", "Chart"):
        assert (tmp_path / report[key].split("/")[-1]).exists() or (
            tmp_path / "outbox" / report[key].split("/")[-1]).exists()
    assert report["Record"].endswith("records.csv (row 1)")
    assert report["Ledger check"].endswith("they agree")


def test_play_exits_non_zero_when_the_ledger_disagrees(monkeypatch, capsys, tmp_path):
    monkeypatch.setattr(cli, "_velmora", cheating_strategy)
    assert cli.main(PLAY + ["--out", str(tmp_path)]) == 1
    assert "they DISAGREE" in capsys.readouterr().out


def test_plan_shows_each_candidate_and_the_choice(velmora, capsys, tmp_path):
    status = cli.main(PLAN + ["--base-units", "1,2,20", "--seed", "3", "--out", str(tmp_path)])
    out, err = capsys.readouterr()
    assert status == 0
    rows = {line.split()[0]: line.split() for line in out.splitlines()
            if re.match(r"\s+\d", line)}
    assert set(rows) == {"1", "2", "20"}
    assert rows["20"][1:] == ["0.00%", "not", "played:", "larger", "than", "the", "goal"]
    estimates = {unit: float(row[1].rstrip("%")) for unit, row in rows.items()}
    best = max(estimates, key=lambda unit: estimates[unit])
    assert f"Chosen base unit: {best} (estimate {estimates[best]:.2f}%" in out
    for unit in ("1", "2"):
        low, high = (float(x) for x in re.findall(r"[\d.]+", " ".join(rows[unit][2:4])))
        assert low < estimates[unit] < high
        assert float(rows[unit][5]) > 0  # expected spins
    assert "Please wait while calculating the optimal base unit ..." in out
    assert err.splitlines()[-1].startswith("[" + "#" * 30 + "] 6/6")
    chart = out.splitlines()[-1].removeprefix("Chart: ")
    assert matplotlib.image.imread(chart).shape[:2] == (450, 800)
