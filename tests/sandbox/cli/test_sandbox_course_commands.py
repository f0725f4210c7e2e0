"""The course in `plan` (its lines, its JSON and its charts) and the backwards search `budget`,
through the command line."""

import json

import jsonschema
import matplotlib.image
import pytest
from sandbox_commands import BUDGET, PLAN

from velmora_sandbox.cli.main import main
from velmora_sandbox.exact import frontier
from velmora_sandbox.files.schemas import schema


def test_plan_shows_and_saves_the_course_of_the_chosen_chase(velmora, capsys, tmp_path):
    assert main(PLAN + ["--seed", "8", "--risk-level", "90", "--series", "50", "--out", str(tmp_path)]) == 0
    out = capsys.readouterr().out
    lines = out.splitlines()
    at = lines.index("Course of a chase with base unit 5.00, exactly:")
    assert any(line.startswith("no play wins on average") for line in lines[:at])  # after the plays
    assert lines[at + 1].startswith("Done within 11 spins 90% of the time (7 minutes of table time at 40 s a spin)")
    assert lines[at + 2].startswith("25.00 down at some point ")
    assert "50.00 down (the deepest a chase can go) 20.20%" in lines[at + 2]
    assert lines[at + 3].startswith("A chase's net result at 90%: value at risk 50.00 EUR")
    assert lines[at + 4].startswith("A series of 50 chases, its bankroll's net at 90%: value at risk ")
    document = json.loads((tmp_path / "plan-0001.json").read_text())
    course = document["course"]
    chosen = next(c for c in document["candidates"] if c["base_unit"] == 5)
    assert course["spins"]["expected"] == pytest.approx(chosen["expected_spins"], rel=1e-12)
    assert course["dips"]["down_at_least"][-1] == pytest.approx(chosen["loss_limit_chance"] / 100)
    assert course["risk"] == {"level": 90.0, "value_at_risk": 50.0, "expected_shortfall": 50.0}
    for key, shown in (("done_by_spin_chart", "Done by spin n"), ("down_at_least_chart", "Down at least x")):
        path = document["files"][key]
        assert f"{shown}: {path}" in lines
        assert matplotlib.image.imread(path).shape[2] in (3, 4)


@pytest.fixture
def searched(velmora, capsys, tmp_path):
    def run(*more):
        assert main(BUDGET + list(more) + ["--out", str(tmp_path)]) == 0
        return capsys.readouterr().out.splitlines(), json.loads((tmp_path / "budget-0001.json").read_text())

    return run


def test_budget_answers_the_readme_question(searched):
    lines, document = searched("--goals", "2,5,10", "--max-losses", "20:50:10")
    jsonschema.Draft202012Validator(schema("budget")).validate(document)
    cheapest = document["cheapest"]
    assert lines[-3].startswith("Cheapest that meets them: goal 2.00, max loss 20.00, base unit 2.00: 87.77%")
    assert (cheapest["goal"], cheapest["max_loss"], cheapest["base_unit"]) == (2, 20, 2)
    assert cheapest["chance"] >= 80 and cheapest["loss_limit_chance"] <= 15 and cheapest["misses"] == {}
    assert all(s["chance"] >= 80 and s["loss_limit_chance"] <= 15 for s in document["frontier"])
    assert min(s["expected_cost"] for s in document["frontier"]) == cheapest["expected_cost"]
    assert document["heat_map"]["base_unit"] == 2 and len(document["heat_map"]["chance"]) == 3
    assert matplotlib.image.imread(document["files"]["heat_map"]).shape[2] in (3, 4)
    assert lines[-1] == f"Heat map: {document['files']['heat_map']}"


def test_budget_says_plainly_when_nothing_meets_and_what_comes_closest(searched):
    lines, document = searched("--at-least", "99", "--goals", "5,10")
    assert "Nothing meets the constraints: none of the " in "\n".join(lines)
    closest = next(line for line in lines if line.startswith("Closest: "))
    assert "points short of the chance" in closest
    assert document["cheapest"] is None and document["frontier"] == [] and document["closest"]["misses"]
    assert document["heat_map"]["base_unit"] == document["closest"]["base_unit"]


def test_budget_refuses_a_search_past_its_limit_and_says_which(searched, monkeypatch):
    monkeypatch.setattr(frontier, "MOST_SOLVES", 5)
    lines, document = searched()
    assert lines[1].startswith("Search refused: the search would need more than 5 exact solves")
    assert document["skipped"].startswith("the search would need more than 5") and document["files"]["heat_map"] is None
