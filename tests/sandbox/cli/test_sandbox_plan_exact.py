"""`plan` at a half-back table shows both chances, labelled; `plan --series N` forecasts a series."""

import json

import pytest

from velmora_sandbox.cli.main import main
from velmora_sandbox.exact import forecast
from velmora_sandbox.exact.live import live_forecast
from velmora_sandbox.exact.series import series_forecast

PLAN = ["plan", "--balance", "100", "--goal", "10", "--max-loss", "50", "--seed", "8"]


def test_plan_at_the_half_back_table_shows_the_live_chance_beside_the_simulated(velmora, capsys, tmp_path):
    argv = PLAN + ["--table", "French Roulette Gold", "--base-units", "0.2,1", "--out", str(tmp_path)]
    assert main(argv) == 0
    out = capsys.readouterr().out
    assert "the simulated chase's, which has no such rule; your chases at this table are the live chase's" in out
    row = next(line for line in out.splitlines() if line.strip().startswith("0.20") and "%" in line and "[" not in line)
    live = live_forecast(0.2, 100, 10, 50, half_back_table=True)
    assert f"{100 * forecast(0.2, 100, 10, 50).probability:.3f}%" in row
    assert f"{100 * live.probability:.3f}%" in row and f"{live.expected_net:+,.2f}" in row
    saved = json.loads((tmp_path / "plan-0001.json").read_text())
    assert saved["live_chase"][0]["live_exact_chance"] == pytest.approx(100 * live.probability)
    assert main(PLAN + ["--base-units", "1", "--json", "--out", str(tmp_path)]) == 0
    assert "live_chase" not in json.loads(capsys.readouterr().out)


@pytest.mark.parametrize("reset", [False, True])
def test_plan_forecasts_a_series_without_playing_it(velmora, capsys, tmp_path, reset):
    argv = (
        PLAN
        + ["--base-units", "5", "--series", "200", "--json", "--out", str(tmp_path)]
        + (["--reset"] if reset else [])
    )
    assert main(argv) == 0
    plan = json.loads(capsys.readouterr().out)
    exact = series_forecast(5, 100, 10, 50, chases=200, reset=reset)
    shown = plan["series_forecast"]
    assert shown["base_unit"] == 5 and shown["reset"] == reset
    assert shown["expected_net"] == pytest.approx(exact.expected_net)
    assert shown["above_start_chance"] == pytest.approx(100 * exact.above_start)
    assert shown["bankroll_interval"] == list(exact.bankroll_interval())
    assert (shown["cut_short_chance"] > 50) != reset
    assert not list(tmp_path.glob("series-*"))
