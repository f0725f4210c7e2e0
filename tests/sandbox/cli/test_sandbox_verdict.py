"""What a player sees of a plan at its edges, as a player starts it: one verdict that the lines
around it do not contradict, the same refusals as `play`, and no silent or unbounded work."""

import json
import subprocess
import sys

import pytest

PLAN = ["plan", "--balance", "100", "--goal", "10", "--max-loss", "50", "--seed", "1"]


def sandbox(argv, tmp_path):
    return subprocess.run(
        [sys.executable, "-m", "velmora_sandbox", *argv, "--out", str(tmp_path / "out")],
        capture_output=True,
        text=True,
        timeout=600,
    )


def plan_document(argv, tmp_path) -> dict:
    done = sandbox(argv + ["--json"], tmp_path)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


@pytest.mark.parametrize(
    "argv, refused",
    [
        (
            ["plan", "--balance", "100", "--goal", "10", "--max-loss", "150"],
            "--max-loss: 150.00 is more than the balance of 100.00",
        ),
        (
            [
                "play",
                "--number",
                "17",
                "--base-unit",
                "1",
                "--balance",
                "100",
                "--goal",
                "10",
                "--max-loss",
                "50",
                "--chases",
                "1000000000",
                "--reset",
            ],
            "--chases: must be at most 1,000,000, not 1000000000",
        ),
        (
            ["plan", "--balance", "500000000000", "--goal", "10", "--max-loss", "50"],
            "--balance: must be at most 100,000,000,000",
        ),
    ],
    ids=["max loss above the balance", "too many chases", "too large a balance"],
)
def test_what_no_command_can_be_asked_for_is_refused_before_any_work(tmp_path, argv, refused):
    done = sandbox(argv, tmp_path)
    assert (done.returncode, done.stdout) == (2, "")
    assert refused in done.stderr and done.stderr.count("\n") == 1
    assert not (tmp_path / "out").exists()


def test_the_readme_plan_opens_with_a_verdict_its_table_agrees_with(tmp_path):
    done = sandbox(PLAN[:-2] + ["--seed", "8"], tmp_path)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    verdict = lines.index("Verdict: play base unit 5.00 (the strategy's own choice).")
    assert lines[verdict + 1].startswith("  It reaches the goal in 79.80% of chases and wins ")
    assert "otherwise it loses 50.00 EUR on average (it ends at the loss limit in 20.20%)" in lines[verdict + 1]
    assert lines[verdict + 2] == "  On average a chase costs 0.76 EUR and lasts 5.6 spins."
    assert "the best any play could do: 82.45%, 2.65 points more" in lines[verdict + 3]
    assert "lucky number makes no difference" in lines[verdict + 4]
    assert "Chosen base unit: 5.00 (estimate" in done.stdout
    playbook = (tmp_path / "out" / "plan-0001-playbook.csv").read_text().splitlines()
    assert playbook[0] == "balance,bet,stake,after_a_win,after_a_miss,after_a_zero"
    assert "100.00,six-line,2.00,110.00,98.00," in playbook


def test_a_goal_no_base_unit_reaches_names_no_best_amount(tmp_path):
    argv = ["plan", "--balance", "1000000", "--goal", "100000", "--max-loss", "500000", "--sweep", "--seed", "1"]
    document = plan_document(argv, tmp_path)
    assert document["verdict"]["base_unit"] is None and not document["verdict"]["worth_playing"]
    done = sandbox(argv, tmp_path)
    assert "Verdict: do not play Velmora for this goal" in done.stdout
    assert "(the most, 6.49e-05%)" in done.stdout
    assert "Best base unit: none worth speaking of; the highest chance is 200.00's (exact 6.49e-05%" in done.stdout


def test_a_candidate_the_table_cannot_take_is_not_what_the_verdict_plays(tmp_path):
    argv = ["plan", "--balance", "100000", "--goal", "1000", "--max-loss", "50000", "--base-units", "1000"]
    done = sandbox(argv + ["--seed", "1"], tmp_path)
    assert done.returncode == 0, done.stderr
    verdict = next(line for line in done.stdout.splitlines() if line.startswith("Verdict:"))
    assert verdict == (
        "Verdict: play base unit 200.00 (the best of every whole-cent amount the table takes); "
        "the strategy's own search chose 1,000.00."
    )


def test_at_a_half_back_table_every_view_is_the_live_chase(tmp_path):
    argv = PLAN[:-2] + ["--seed", "8", "--table", "French Roulette Gold"]
    document = plan_document(argv, tmp_path)
    live = {row["base_unit"]: row for row in document["live_chase"]}
    chosen = document["verdict"]["base_unit"]
    assert document["verdict"]["expected_net"] == pytest.approx(live[chosen]["live_expected_net"])
    velmora = document["any_play"]["velmora"][0]
    assert velmora["label"].startswith("Velmora (live), base unit ")
    unit = float(velmora["label"].rsplit(" ", 1)[1])
    assert velmora["exact_chance"] == pytest.approx(live[unit]["live_exact_chance"])
