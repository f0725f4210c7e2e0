"""Whole chases of the strategy at the sandbox tables, checked against the table's own ledger."""

import json

import pytest

from velmora_sandbox.table.host import SandboxHost
from velmora_sandbox.table.profiles import DEFAULT_TABLE, FRENCH_GOLD
from velmora_sandbox.table.records import read_lists, read_records

# Base units of one chip and of several (0.70 is 0.50 + 0.20; 1.37 is five chips).
CHASES = {
    DEFAULT_TABLE: [0.1, 0.5, 1, 1.37, 2, 5],
    FRENCH_GOLD: [0.2, 0.7, 1, 2.4, 5, 10],
}


@pytest.mark.parametrize("profile", CHASES, ids=lambda profile: profile.table)
def test_ledger_agrees_with_strategy_over_many_chases(chase, profile, tmp_path):
    verdicts = set()
    half_backs = 0
    for seed in range(100):
        base_unit = CHASES[profile][seed % 6]
        goal, max_loss = [(10, 50), (3, 20), (25, 100)][seed % 3]
        report = chase(
            profile=profile,
            number=1 + seed % 36,
            base_unit=base_unit,
            goal=goal,
            max_loss=max_loss,
            seed=seed,
            chart=False,
        )
        assert report.agrees, (seed, report.ledger_lines())
        assert read_lists(report.balance_path)[-1][-1] == report.final_balance
        verdicts.add(report.verdict)
        half_backs += sum(
            1 for s in report.host.ledger.settlements if s.pocket == 0 and s.returned and s.bets[0][0].even_money
        )
    assert {"Won", "Lost"} <= verdicts
    assert len(read_records(tmp_path / "records.csv")) == 100
    # Only the gold table gives back half an even-money stake on zero, and these chases meet it.
    assert (half_backs > 0) == profile.half_back_on_zero


def test_goal_of_zero_reports_without_a_spin(velmora, chase):
    bound = velmora.Kestrine, velmora.Stavorn, velmora.time
    report = chase(goal=0, seed=1)
    assert report.verdict == "Won" and report.agrees
    assert report.host.ledger.settlements == []
    assert read_lists(report.balance_path) == [[0], [100]]
    assert report.mail_path.name.endswith("-result.eml") and report.chart_path.exists()
    assert (velmora.Kestrine, velmora.Stavorn, velmora.time) == bound


def test_strategy_failure_passes_out_and_the_bindings_come_back(velmora, chase, tmp_path):
    bound = velmora.Kestrine, velmora.Stavorn, velmora.time
    with pytest.raises(ValueError, match="lucky number"):
        chase(number=0, seed=1)
    assert (velmora.Kestrine, velmora.Stavorn, velmora.time) == bound
    run = json.loads((tmp_path / "run-0001.json").read_text())
    assert (run["seed"], run["verdict"], run["stop_reason"]) == (1, None, "failed")
    assert "lucky number" in run["stop_explanation"]


@pytest.mark.parametrize(
    "changes, seed, verdict, stop, explanation",
    [
        ({}, 0, "Won", "goal", "goal reached: the balance 110.00 is at least 100.00 + 10.00"),
        (
            {"base_unit": 5, "goal": 50, "max_loss": 20},
            0,
            "Lost",
            "loss-limit",
            "loss limit reached: one more stake of 5.00 would take the balance below the loss limit of 80.00",
        ),
        ({}, 7, "Lost", "36-misses", "36 misses in a row"),
        ({"goal": 0}, 1, "Won", "no-bet", "no bet placed: a goal of 0.00 is reached before the first"),
        (
            {"max_loss": 0.5},
            1,
            "Tied",
            "no-bet",
            "no bet placed: a max loss of 0.50 leaves no room for one stake of 1.00",
        ),
        (
            {"base_unit": 500, "balance": 1000, "max_loss": 600},
            1,
            "Tied",
            "no-bet",
            "no bet placed: a stake of 500.00 is above the table's straight-up maximum of 200.00",
        ),
    ],
)
def test_every_chase_says_why_it_stopped(chase, changes, seed, verdict, stop, explanation):
    report = chase(**changes, seed=seed, chart=False)
    assert (report.verdict, report.stop.code) == (verdict, stop)
    assert report.stop.explanation.startswith(explanation)
    assert (report.spins == 0) == (stop == "no-bet")
    if stop == "36-misses":
        assert report.host.ledger.misses_in_a_row == 36 and report.final_balance > 50
    saved = json.loads(report.files.run.read_text())
    assert (saved["verdict"], saved["stop_reason"], saved["spins"]) == (verdict, stop, report.spins)


def test_live_stats_let_the_strategy_drive_the_window(chase):
    report = chase(profile=FRENCH_GOLD, number=3, seed=4, live_stats=True)
    [window] = report.graph.windows
    spins, balances = read_lists(report.balance_path)
    # One update at set-up, one per betting window, one at the end.
    assert window.updates == len(spins) + 1
    assert window.balances == balances and window.drawn >= 1
    assert report.chart_path.exists() and report.agrees


def test_a_strategy_that_misreports_is_caught(chase, cheating_strategy):
    report = chase(strategy=cheating_strategy(), number=1, seed=2)
    assert not report.agrees
    assert "they DISAGREE" in report.ledger_lines()[0]


def test_a_live_chart_kept_after_ctrl_c_shows_the_spins_the_run_kept(chase, monkeypatch, tmp_path):
    drawn = []
    monkeypatch.setattr(
        "velmora_sandbox.runs.chase.draw_balance_history",
        lambda path, spins, balances, *, label, frame, ending=None: drawn.append((len(spins), frame.heading[-1])),
    )
    results = iter(range(5))

    def result_check(self, *args):
        if next(results, None) is None:
            raise KeyboardInterrupt
        return original(self, *args)

    original = SandboxHost.result_check
    monkeypatch.setattr(SandboxHost, "result_check", result_check)
    with pytest.raises(KeyboardInterrupt):
        chase(seed=8, live_stats=True)
    run = json.loads((tmp_path / "run-0001.json").read_text())
    points, heading = drawn[-1]
    assert heading == f"interrupted after {run['spins']} spins" and points == run["spins"]
