"""The command line: argument errors, help, and what `play` and `plan` show."""

import csv
import importlib.metadata
import json
import re
import shlex
import sys

import matplotlib.image
import pytest
from recording_host import MAILBOX
from sandbox_commands import BUDGET, COMPARE, PLAN, PLAY, plan_rows

from velmora_sandbox.cli import common
from velmora_sandbox.cli.main import main
from velmora_sandbox.cli.parser import build_parser
from velmora_sandbox.table.records import read_lists, read_records


def with_option(argv, option, value):
    """`argv` with `option` set to `value`, or left out when `value` is None."""
    argv = list(argv)
    if option in argv:
        at = argv.index(option)
        del argv[at : at + 2]
    return argv + ([option, value] if value is not None else [])


@pytest.mark.parametrize(
    "argv, message",
    [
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
        (
            with_option(with_option(PLAY, "--table", "French Roulette Gold"), "--base-unit", "0.3"),
            "--base-unit: at table 'French Roulette Gold' a stake of 0.30 cannot be made",
        ),
        (
            with_option(with_option(PLAY, "--base-unit", "500"), "--balance", "1000"),
            "--base-unit: 500.00 is above the straight-up maximum of 200.00 at table "
            "'European Roulette', so the strategy would place no bet",
        ),
        (
            with_option(PLAY, "--max-loss", "100.01"),
            "--max-loss: 100.01 is more than the balance of 100.00; the table takes no chips the player does not have",
        ),
        (with_option(PLAY, "--seed", "-3"), "--seed: must be a whole number of 0 or more, not '-3'"),
        (PLAY + ["--colour", "red"], "unrecognized arguments: --colour red"),
        (with_option(PLAY, "--chases", "0"), "--chases: must be a whole number of 1 or more, not '0'"),
        (PLAY + ["--reset"], "argument --reset: only with --chases"),
        (PLAN + ["--reset"], "argument --reset: only with --series"),
        (with_option(PLAN, "--series", "0"), "--series: must be a whole number of 1 or more, not '0'"),
        (with_option(PLAY, "--chases", "5") + ["--live-stats"], "argument --live-stats: not with --chases"),
        (with_option(PLAN, "--base-units", ","), "--base-units: give at least one base unit"),
        (with_option(PLAN, "--base-units", "1,x"), "--base-units: not a number: 'x'"),
        (with_option(PLAN, "--max-loss", "1e999"), "--max-loss: too large: '1e999'"),
        (with_option(PLAN, "--balance", "2e11"), "--balance: must be at most 100,000,000,000, not 2e11"),
        (with_option(PLAN, "--base-units", "1,,2"), "--base-units: an empty item in '1,,2'"),
        (with_option(PLAY, "--chases", "1000001"), "--chases: must be at most 1,000,000, not 1000001"),
        (with_option(PLAN, "--series", "10000000"), "--series: must be at most 1,000,000"),
        (
            with_option(PLAN, "--max-loss", "150"),
            "--max-loss: 150.00 is more than the balance of 100.00; the table takes no chips the player does not have",
        ),
        (PLAN + ["--risk-level", "100"], "--risk-level: must be a percentage above 0 and below 100, not '100'"),
        (BUDGET + ["--goals", "10:5:1"], "--goals: the range 10:5:1 ends below its start"),
        (BUDGET + ["--max-losses", "50,120"], "argument --max-losses: each must be at most the balance, not 120"),
        (["budget", "--balance", "100"], "the following arguments are required: --at-least"),
        (
            with_option(PLAY, "--table", "American Roulette"),
            "--table: 'American Roulette' has a double-zero wheel, and the strategy module reads a pocket",
        ),
        (with_option(COMPARE, "--systems", "martingale,nope"), "--systems: no system 'nope'; the systems are flat,"),
        (with_option(COMPARE, "--line", "1,0"), "--line: give whole numbers of units of 1 or more"),
        (with_option(COMPARE, "--flat-on", "red"), "--flat-on: no bet kind 'red'; the kinds are even money,"),
        (with_option(COMPARE, "--max-loss", "150"), "--max-loss: 150.00 is more than the balance of 100.00"),
        (
            with_option(with_option(COMPARE, "--table", "French Roulette Gold"), "--unit", "0.3"),
            "--unit: at table 'French Roulette Gold' a stake of 0.30 cannot be made",
        ),
        (with_option(COMPARE, "--system-file", "no-such-system.py"), "--system-file: no-such-system.py: no such file"),
    ],
)
def test_argument_errors_are_one_line_and_status_2(capsys, tmp_path, argv, message):
    with pytest.raises(SystemExit) as stop:
        main(argv + ["--out", str(tmp_path / "out")] if argv else argv)
    out, err = capsys.readouterr()
    assert stop.value.code == 2 and out == ""
    prog = " ".join(["velmora-sandbox", *argv[:1]])
    assert err.count("\n") == 1 and err.startswith(f"{prog}: error: ")
    assert message in err and err.endswith(f" (see {prog} --help)\n")
    assert not (tmp_path / "out").exists()  # refused before anything was made


def test_a_bare_command_shows_the_help(capsys):
    assert main([]) == 0
    out = capsys.readouterr().out
    assert out.startswith("usage: velmora-sandbox") and "--chases 2000" in out


def test_the_parser_takes_a_players_spellings_and_refuses_an_empty_folder(capsys):
    parsed = build_parser().parse_args(
        with_option(PLAN, "--table", "french  roulette GOLD") + ["--base-units", "1,1.0,2,1.00,0.5"]
    )
    assert (parsed.table, parsed.base_units) == ("French Roulette Gold", [1, 2, 0.5])
    with pytest.raises(SystemExit) as stop:
        main(PLAY + ["--out", ""])
    assert stop.value.code == 2 and "argument --out: give a folder" in capsys.readouterr().err


def examples(help_text) -> list[list[str]]:
    """The example commands of a help text as words, a line ending in a backslash joined to the
    next; a line under an example that explains it is not one."""
    commands = []
    for line in help_text.partition("examples:")[2].partition("exit statuses:")[0].splitlines():
        if line.startswith("  velmora-sandbox "):
            commands.append(line.strip())
        elif commands and commands[-1].endswith("\\"):
            commands[-1] = commands[-1][:-1] + line.strip()
    # A redirection is the shell's, not the command's.
    return [shlex.split(command.partition(" > ")[0]) for command in commands]


@pytest.mark.parametrize(
    "argv, usage, command",
    [
        (["--help"], "usage: velmora-sandbox [-h] [--version] {play,plan,budget,compare}", None),
        (["play", "--help"], "usage: velmora-sandbox play [-h] --number NUMBER", "play"),
        (["plan", "--help"], "usage: velmora-sandbox plan [-h] --balance BALANCE", "plan"),
        (["budget", "--help"], "usage: velmora-sandbox budget [-h] --balance BALANCE", "budget"),
        (["compare", "--help"], "usage: velmora-sandbox compare [-h] --balance BALANCE", "compare"),
    ],
)
def test_help_shows_examples_and_exit_statuses(capsys, argv, usage, command):
    with pytest.raises(SystemExit) as stop:
        main(argv)
    out = capsys.readouterr().out
    assert stop.value.code == 0 and out.startswith(usage)
    shown = examples(out)
    assert shown
    for words in shown:
        # Each example is a command the real parser takes as it stands.
        assert words[0] == "velmora-sandbox" and words[1] == (command or words[1])
        assert build_parser().parse_args(words[1:]).command == words[1]
    statuses = re.findall(r"^  (\d+) +\S", out.split("exit statuses:")[1], re.M)
    assert statuses == ["0", "1", "2", "3", "130"]
    assert "Velmora_" not in out and "generator" not in out


def test_version_names_the_installed_package_and_its_support_mailbox(capsys):
    with pytest.raises(SystemExit) as stop:
        main(["--version"])
    assert stop.value.code == 0
    version, mailbox = importlib.metadata.version("velmora"), MAILBOX
    assert capsys.readouterr().out == f"velmora-sandbox {version} (support mailbox {mailbox})\n"


@pytest.mark.parametrize("command", [PLAY, PLAN])
def test_a_missing_sandbox_extra_is_one_line_naming_the_install(monkeypatch, capsys, tmp_path, command):
    monkeypatch.setitem(sys.modules, "matplotlib", None)  # what an install without the extra has
    assert main(command + ["--out", str(tmp_path)]) == 2
    out, err = capsys.readouterr()
    assert out == "" and err.count("\n") == 1
    assert err.startswith("velmora-sandbox: matplotlib is not installed") and 'pip install ".[sandbox]"' in err
    assert list(tmp_path.iterdir()) == []


def test_play_shows_every_spin_and_the_report(velmora, capsys, tmp_path):
    status = main(PLAY + ["--seed", "8", "--out", str(tmp_path)])
    out = capsys.readouterr().out.splitlines()
    assert status == 0
    assert out[0].startswith(
        "Velmora at Sandbox Casino, table European Roulette (EUR): lucky "
        "number 17, base unit 1.00, balance 100.00, goal 10.00, max loss "
        "50.00, seed 8"
    )
    spins, balances = read_lists(tmp_path / "run-0001-balance.json")
    spin_lines = [line for line in out if re.match(r"\s*\d+\s+\d+\s+\S", line)]
    assert len(spin_lines) == spins[-1]
    assert spin_lines[-1].split()[-1] == f"{balances[-1]:.2f}"  # the table's balance, last spin
    report = dict(line.split(": ", 1) for line in out[len(spin_lines) + 2 :])
    assert report["Verdict"] == "Won"
    assert report["Stopped"].startswith("goal reached: the balance 112.00 is at least 100.00")
    assert report["Final balance"] == "112.00 (started at 100.00)"
    assert report["Spins"] == str(spins[-1])
    assert re.fullmatch(r"\d+:\d\d:\d\d of table time", report["Duration"])
    for key in ("Balance history", "Mail", "Chart"):
        assert (
            tmp_path.joinpath(*report[key].split("/")[-2:]).exists() or (tmp_path / report[key].split("/")[-1]).exists()
        )
    assert report["Record"].endswith("records.csv (row 1)")
    assert report["Run"].startswith(f"{tmp_path / 'run-0001.json'} (settings, seed and outcome; row 1 of")
    assert report["Ledger check"].endswith("they agree")
    assert report["Replay"] == (
        "velmora-sandbox play --number 17 --base-unit 1.00 --balance "
        "100.00 --goal 10.00 --max-loss 50.00 --table 'European Roulette' "
        "--seed 8"
    )


def test_a_replayed_run_plays_the_same_spins(velmora, capsys, tmp_path):
    main(PLAY + ["--out", str(tmp_path)])
    first = json.loads((tmp_path / "run-0001.json").read_text())
    assert main(shlex.split(first["replay"])[1:] + ["--out", str(tmp_path)]) == 0
    second = json.loads((tmp_path / "run-0002.json").read_text())
    assert read_lists(tmp_path / "run-0001-balance.json") == read_lists(tmp_path / "run-0002-balance.json")
    assert {k: v for k, v in first.items() if k not in ("run", "files")} == {
        k: v for k, v in second.items() if k not in ("run", "files")
    }


def test_play_json_is_the_whole_story_and_matches_the_files(velmora, capsys, tmp_path):
    status = main(
        with_option(PLAY, "--table", "French Roulette Gold") + ["--seed", "4", "--json", "--out", str(tmp_path)]
    )
    out = capsys.readouterr().out
    assert status == 0
    run = json.loads(out)  # nothing but the one document
    assert run == json.loads((tmp_path / "run-0001.json").read_text())
    assert (run["table"], run["lucky_number"], run["seed"]) == ("French Roulette Gold", 17, 4)
    [record] = read_records(tmp_path / "records.csv")
    assert list(record) == [
        "date",
        "casino",
        "strategy",
        "base_unit",
        "initial_balance",
        "goal",
        "balance",
        "result",
        "duration",
    ]
    assert (record["result"], float(record["balance"])) == (run["verdict"], run["final_balance"])
    with (tmp_path / "runs.csv").open(newline="") as stream:
        [row] = list(csv.DictReader(stream))
    assert row["seed"] == "4" and row["verdict"] == run["verdict"]
    assert (row["stop_reason"], int(row["spins"])) == (run["stop_reason"], run["spins"])
    spins, balances = read_lists(tmp_path / "run-0001-balance.json")
    assert (spins[-1], balances[-1]) == (run["spins"], run["final_balance"])
    assert [spin["spin"] for spin in run["spin_list"]] == spins[1:]
    assert [spin["balance"] for spin in run["spin_list"]] == balances[1:]
    assert run["files"]["mail"] and run["files"]["chart"] and run["unsaved"] == []
    assert run["ledger"]["agree"]


def test_play_exits_non_zero_when_the_ledger_disagrees(monkeypatch, capsys, tmp_path, cheating_strategy):
    monkeypatch.setattr(common, "velmora", cheating_strategy)
    assert main(PLAY + ["--out", str(tmp_path)]) == 1
    assert "they DISAGREE" in capsys.readouterr().out


def test_plan_shows_each_candidate_and_the_choice(velmora, capsys, tmp_path):
    status = main(PLAN + ["--base-units", "1,2,20", "--seed", "3", "--out", str(tmp_path)])
    out, err = capsys.readouterr()
    assert status == 0 and err == ""  # no progress bar when stderr is not a terminal
    rows = plan_rows(out)
    assert set(rows) == {"1.00", "2.00", "20.00"}
    assert rows["20.00"][1:] == ["-", "not", "played:", "larger", "than", "the", "goal"]
    estimates = {unit: float(row[1].rstrip("%")) for unit, row in rows.items() if unit != "20.00"}
    best = max(estimates, key=lambda unit: estimates[unit])
    assert f"Chosen base unit: {best} (estimate {estimates[best]:.2f}%" in out
    for unit in ("1.00", "2.00"):
        low, high = (float(x) for x in re.findall(r"[\d.]+", " ".join(rows[unit][2:4])))
        assert low < estimates[unit] < high
        endings = [float(share.rstrip("%")) for share in rows[unit][4:7]]  # goal, loss limit, 36 misses
        assert all(0 <= share <= 100 for share in endings) and sum(endings) == pytest.approx(100, abs=0.02)
        assert float(rows[unit][7]) < 0  # expected net: every bet returns 36/37 on average
        assert float(rows[unit][8]) > 0  # expected spins
    assert "Please wait while calculating the optimal base unit ..." in out
    lines = out.splitlines()
    assert lines[-7] == f"Plan: {tmp_path / 'plan-0001.json'}"
    assert lines[-6] == f"Chart: {tmp_path / 'plan-0001.png'}"
    # The final balances, like every view of the plan, follow the verdict's base unit.
    played = re.search(r"^Verdict: play base unit ([\d,.]+) ", out, re.M).group(1)
    assert lines[-5] == (
        f"Final balances: {tmp_path / 'plan-0001-final.png'} (how a chase with base unit {played} ends)"
    )
    assert lines[-4:-2] == [
        f"Done by spin n: {tmp_path / 'plan-0001-spins.png'}",
        f"Down at least x: {tmp_path / 'plan-0001-dips.png'}",
    ]
    assert lines[-2].startswith(f"Playbook: {tmp_path / 'plan-0001-playbook.csv'} ")
    assert lines[-1].startswith(f"Page: {tmp_path / 'plan-0001.html'} ")
    assert matplotlib.image.imread(tmp_path / "plan-0001.png").shape[:2] == (650, 1000)
    assert matplotlib.image.imread(tmp_path / "plan-0001-final.png").shape[:2] == (450, 800)


def test_plan_at_a_table_uses_its_base_units_and_json_matches_the_file(velmora, capsys, tmp_path):
    status = main(
        with_option(PLAN, "--table", "French Roulette Gold") + ["--seed", "5", "--json", "--out", str(tmp_path)]
    )
    out = capsys.readouterr().out
    assert status == 0
    plan = json.loads(out)
    assert plan == json.loads((tmp_path / "plan-0001.json").read_text())
    assert plan["table"] == "French Roulette Gold"
    assert [c["base_unit"] for c in plan["candidates"]] == [0.2, 0.5, 1, 2, 5, 10]
    played = [c for c in plan["candidates"] if c["played"]]
    assert [c["base_unit"] for c in played] == [0.2, 0.5, 1, 2, 5, 10]
    for candidate in played:
        low, high = candidate["interval"]
        assert low <= candidate["estimate"] <= high and 0 < candidate["exact_chance"] < 100
        assert candidate["expected_spins"] > 0
    best = max(played, key=lambda c: c["estimate"])
    assert plan["choice"] == {
        "base_unit": best["base_unit"],
        "estimate": best["estimate"],
        "tie_break": False,
        "no_candidate_fits": False,
    }
    assert plan["search_agrees"] and plan["files"]["chart"] == str(tmp_path / "plan-0001.png")


def test_plan_says_when_no_candidate_fits(velmora, capsys, tmp_path):
    status = main(with_option(PLAN, "--goal", "1") + ["--base-units", "2,5", "--out", str(tmp_path)])
    out = capsys.readouterr().out
    assert status == 0
    assert "No candidate fits: each base unit is larger than the goal" in out
    assert "Tie-break: the strategy's search returns 2.00 at 0.00%, the first candidate" in out
    assert "Chosen base unit" not in out
    plan = json.loads((tmp_path / "plan-0001.json").read_text())
    assert plan["choice"]["tie_break"] and plan["choice"]["no_candidate_fits"]
    assert [c["estimate"] for c in plan["candidates"]] == [None, None]


def test_plan_skips_an_exact_chance_past_the_budget_and_says_why(velmora, capsys, tmp_path):
    argv = [
        "plan",
        "--balance",
        "100",
        "--goal",
        "30000",
        "--max-loss",
        "50",
        "--base-units",
        "0.01,1",
        "--seed",
        "3",
        "--out",
        str(tmp_path),
    ]
    assert main(argv) == 0
    out = capsys.readouterr().out
    assert plan_rows(out)["0.01"][4] == "skipped"
    assert (
        "Note: base unit 0.01: the exact chance was skipped: the chase can reach 3,000,018 "
        "balances, more than the limit of 3,000,000; its estimate stands alone"
    ) in out
    plan = json.loads((tmp_path / "plan-0001.json").read_text())
    skipped, solved = plan["candidates"]
    assert skipped["exact_chance"] is None and skipped["exact_skipped"].startswith("the chase can")
    assert solved["exact_skipped"] is None and solved["expected_net"] < 0
    assert solved["exact_chance"] + solved["loss_limit_chance"] + solved["misses_chance"] == pytest.approx(100)


def test_plan_sweep_shows_every_base_unit_against_the_candidates_and_draws_them(velmora, capsys, tmp_path):
    assert main(PLAN + ["--base-units", "1,2", "--seed", "3", "--sweep", "--out", str(tmp_path)]) == 0
    out = capsys.readouterr().out
    assert "Every base unit the table takes from 0.10 to 10.00: 991 amounts" in out
    assert "Best base unit: 5.00 (exact 79.80%, loss limit 20.20%, 36 misses 0.00%" in out
    assert out.splitlines()[-3] == f"Every base unit: {tmp_path / 'plan-0001-sweep.png'}"
    compared = plan_rows(out[out.index("The table's candidates against") :])
    assert [row[:2] for row in compared.values()] == [["1.00", "71.50%"], ["2.00", "78.50%"]]

    plan = json.loads((tmp_path / "plan-0001.json").read_text())
    swept = plan["every_base_unit"]
    assert (swept["from"], swept["to"], swept["amounts"]) == (0.1, 10, 991) and swept["solves"] < 100
    best = swept["best"]
    assert best["base_unit"] == 5 and best["exact_chance"] > max(c["exact_chance"] for c in plan["candidates"])
    assert swept["beats_the_candidates"] and swept["cheapest_best"] == best
    assert sum(round(100 * (run["to"] - run["from"])) + 1 for run in swept["runs"]) == 991
    assert plan["files"]["every_base_unit_chart"] == str(tmp_path / "plan-0001-sweep.png")
    assert matplotlib.image.imread(tmp_path / "plan-0001-sweep.png").shape[:2] == (650, 1000)


def test_plan_sets_the_best_play_and_a_better_base_unit_beside_the_strategy(velmora, capsys, tmp_path):
    assert main(PLAN + ["--base-units", "1,2", "--seed", "3", "--out", str(tmp_path)]) == 0
    out = capsys.readouterr().out
    assert "Every base unit: 5.00 reaches the goal more often than any of the table's candidates (exact 79.80%" in out
    rows = {
        line[:28].strip(): line[28:].split() for line in out.splitlines() if line.startswith(("best", "bold", "Velm"))
    }
    best, bold = rows["best play"], rows["bold play on even money"]
    table, every = rows["Velmora, base unit 2.00"], rows["Velmora, base unit 5.00"]
    assert best[:2] == ["82.45%", "17.55%"] and bold[0] == "81.95%"
    assert table[0] == "78.50%" and every[0] == "79.80%"
    assert float(best[2]) > float(every[2]) > float(bold[2])  # expected nets: the best play loses least
    assert "whole multiples of 0.10, the table's smallest base unit" in out
    assert "no play wins on average; this is the most often any play reaches the goal, at this expected cost" in out
    plan = json.loads((tmp_path / "plan-0001.json").read_text())["any_play"]
    assert plan["best_play"]["exact_chance"] <= plan["best_play"]["ceiling"] + 1e-9
    assert plan["best_play"]["first_bet"] == {"kind": "six-line", "stake": 2}

    # The table's own 5.00 is the best amount: nothing to mention. A coarser stake unit does worse.
    assert main(PLAN + ["--base-units", "5", "--stake-unit", "10", "--json", "--out", str(tmp_path)]) == 0
    coarse = json.loads(capsys.readouterr().out)
    assert not coarse["every_base_unit"]["beats_the_candidates"]
    coarse = coarse["any_play"]
    assert coarse["stake_unit"] == 10 and not coarse["stake_unit_is_the_smallest_base_unit"]
    assert coarse["best_play"]["exact_chance"] < plan["best_play"]["exact_chance"]
