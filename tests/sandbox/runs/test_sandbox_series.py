"""A series of chases: the real strategy at a seeded table held against the exact forecast, and
how a series carries its bankroll from chase to chase."""

import csv
import json
import math

import matplotlib.image
import pytest

from velmora_sandbox.cli.main import main
from velmora_sandbox.exact import forecast
from velmora_sandbox.exact.live import live_forecast
from velmora_sandbox.money import show_amount
from velmora_sandbox.runs.series import play_series, series_lines
from velmora_sandbox.runs.settings import ChaseSettings
from velmora_sandbox.table.profiles import DEFAULT_TABLE

# Base unit 5 towards a goal of 10: about six spins a chase, so 2000 chases take seconds.
SERIES = [
    "play",
    "--number",
    "17",
    "--base-unit",
    "5",
    "--balance",
    "100",
    "--goal",
    "10",
    "--max-loss",
    "50",
    "--chases",
    "2000",
    "--reset",
    "--seed",
    "11",
]


def test_two_thousand_chases_reach_the_goal_as_often_as_the_exact_chance_says(velmora, capsys, tmp_path):
    assert main(SERIES + ["--json", "--out", str(tmp_path)]) == 0
    series = json.loads(capsys.readouterr().out)
    chance = forecast(5, 100, 10, 50).probability
    assert series["played"] == 2000 and series["ledger_agrees"]
    assert series["exact_chance"] == pytest.approx(100 * chance, abs=1e-12)
    share = series["goals"] / 2000
    assert abs(share - chance) <= 4.5 * math.sqrt(chance * (1 - chance) / 2000)
    low, high = series["goal_interval"]
    assert low <= series["goals"] <= high and high - low < 100
    low, high = series["bankroll_interval"]
    assert low <= series["final_bankroll"] <= high
    assert series["exact_series"]["expected_net"] == pytest.approx(2000 * forecast(5, 100, 10, 50).expected_net)
    chases = series["chase_list"]
    assert {chase["start"] for chase in chases} == {100}
    assert series["net"] == pytest.approx(sum(c["final_balance"] - 100 for c in chases))
    with open(tmp_path / "series-0001.csv", newline="") as rows:
        assert list(csv.DictReader(rows))[1999] == {
            key: show_amount(value) if key in ("start", "final_balance") else str(value)
            for key, value in chases[1999].items()
        }
    assert matplotlib.image.imread(tmp_path / "series-0001.png").shape[:2] == (450, 800)


def test_a_chase_of_a_series_plays_again_by_its_seed(chase, capsys, tmp_path):
    assert main(with_chases(20) + ["--json", "--out", str(tmp_path)]) == 0
    played = json.loads(capsys.readouterr().out)["chase_list"]
    for one in played[:3] + played[-2:]:
        again = chase(base_unit=5, balance=one["start"], seed=one["seed"], out_dir=tmp_path / "again", chart=False)
        assert (again.verdict, again.spins, again.final_balance) == (
            one["verdict"],
            one["spins"],
            one["final_balance"],
        )


def with_chases(count):
    argv = [word for word in SERIES if word != "--reset"]
    argv[argv.index("--chases") + 1] = str(count)
    return argv


def test_the_series_shows_the_forecast_beside_what_happened(velmora, capsys, tmp_path):
    assert main(with_chases(30) + ["--out", str(tmp_path)]) == 0
    out = capsys.readouterr().out
    assert "each from the balance the last left" in out
    assert "exact chance of one chase 79.80% (the simulated chase's)" in out
    assert "exact 95% interval of the series" in out and "ends above its start with chance" in out
    assert "Exact forecast of the series: cut short with chance" in out
    assert "Net result: " in out and "exact expectation" in out
    assert out.splitlines()[-2] == f"Chart: {tmp_path / 'series-0001.png'}"
    assert out.splitlines()[-1].startswith(f"Page: {tmp_path / 'series-0001.html'} ")


def fixed_outcomes(*nets):
    """A stand-in for the table whose chases end `nets` above their start, in turn."""
    played = []

    def play_one(start, seed):
        net = nets[len(played)]
        played.append(start)
        return start + net, "Won" if net > 0 else "Lost", 3, True

    return play_one, played


# Lucky number 17, base unit 1, balance 100, goal 10, max loss 50, series seed 1.
SETTINGS = ChaseSettings(DEFAULT_TABLE, 17, 1, 100, 10, 50, 1)


@pytest.mark.parametrize(
    "reset, nets, starts, stopped",
    [
        (False, (10, -50, -50, 10), [100, 110, 60], "the balance left, 10.00, cannot cover"),
        (True, (10, -50, -50, 10), [100, 100, 100, 100], None),
    ],
)
def test_a_series_carries_the_balance_on_unless_reset(reset, nets, starts, stopped):
    play_one, played = fixed_outcomes(*nets)
    report = play_series(play_one, SETTINGS, chases=4, reset=reset)
    assert played == starts
    assert report.stopped is None if stopped is None else report.stopped.startswith(stopped)
    assert report.bankroll() == [100 + sum(nets[:i]) for i in range(len(starts) + 1)]
    assert report.goals == sum(net > 0 for net in nets[: len(starts)])
    assert report.expected_net == pytest.approx(len(starts) * forecast(1, 100, 10, 50).expected_net)


def test_a_series_at_the_half_back_table_is_held_against_the_live_chase(velmora, capsys, tmp_path):
    argv = with_chases(40) + ["--reset", "--table", "French Roulette Gold", "--json", "--out", str(tmp_path)]
    assert main(argv) == 0
    series = json.loads(capsys.readouterr().out)
    assert series["half_back_table"]
    live = live_forecast(5, 100, 10, 50, half_back_table=True)
    assert series["exact_series"]["expected_net"] == pytest.approx(40 * live.expected_net)
    assert series["exact_series"]["expected_net"] != pytest.approx(40 * forecast(5, 100, 10, 50).expected_net)
    assert main(with_chases(5) + ["--table", "French Roulette Gold", "--out", str(tmp_path)]) == 0
    out = capsys.readouterr().out
    assert "(the live chase's at this half-back table)" in out and "Note:" not in out


def test_a_series_cut_short_by_ctrl_c_keeps_its_chases_and_is_not_held_to_the_whole_forecast():
    finals = iter([110, 60])

    def play_one(start, seed):
        final = next(finals, None)
        if final is None:
            raise KeyboardInterrupt
        return final, "Won" if final > start else "Lost", 10, True

    report = play_series(play_one, SETTINGS, chases=5, reset=True)
    assert (len(report.played), report.interrupted, report.stopped) == (2, True, "interrupted (Ctrl-C)")
    lines = series_lines(report)
    assert lines[-1] == (
        "Stopped after 2 of 5 chases: interrupted (Ctrl-C); the exact forecast is of all 5, so the 2 played are "
        "not held to it"
    )
    assert not any("interval" in line for line in lines)
