"""Every JSON document the sandbox prints or saves matches the schema kept in the package, and
the schemas hold amounts to numbers."""

import json

import jsonschema
import pytest

from velmora_sandbox.cli.main import main
from velmora_sandbox.files.schemas import schema

PLAY = ["play", "--number", "17", "--base-unit", "1", "--balance", "100", "--goal", "10", "--max-loss", "50"]
PLAN = ["plan", "--balance", "100", "--goal", "10", "--max-loss", "50", "--base-units", "0.015,1,200"]
COMPARE = ["compare", "--balance", "100", "--goal", "10", "--max-loss", "50", "--table", "American Roulette"]


def validate(document, name):
    jsonschema.Draft202012Validator(schema(name)).validate(document)


def amount_as_text(document, keys):
    """`document` with the amount at `keys` (a path of keys and indexes) written as text."""
    inner = document
    for key in keys[:-1]:
        inner = inner[key]
    inner[keys[-1]] = f"{inner[keys[-1]]:.2f}"
    return document


@pytest.mark.parametrize(
    "argv, name, saved, amount",
    [
        (PLAY + ["--table", "French Roulette Gold"], "run", "run-0001.json", ["spin_list", 0, "balance"]),
        (PLAN, "plan", "plan-0001.json", ["candidates", 1, "base_unit"]),
        (PLAY + ["--chases", "5"], "series", "series-0001.json", ["chase_list", 0, "start"]),
        (COMPARE, "compare", "compare-0001.json", ["systems", 0, "final_balances", 0, "balance"]),
    ],
    ids=["play", "plan", "series", "compare"],
)
def test_each_command_prints_and_saves_documents_its_schema_allows(
    velmora, capsys, tmp_path, argv, name, saved, amount
):
    seeded = [] if argv[0] == "compare" else ["--seed", "6"]  # a comparison draws nothing at random
    assert main(argv + seeded + ["--json", "--out", str(tmp_path)]) == 0
    printed = json.loads(capsys.readouterr().out)
    validate(printed, name)
    assert json.loads((tmp_path / saved).read_text()) == printed
    for path in tmp_path.glob("run-*-balance.json"):
        validate(json.loads(path.read_text()), "balance_history")
    with pytest.raises(jsonschema.ValidationError):
        validate(amount_as_text(printed, amount), name)


# The README's commands, with --json: every document they print and save is one its schema allows.
README_COMMANDS = [
    (
        PLAY[:-8]
        + ["--number", "17", "--base-unit", "1", "--balance", "100", "--goal", "10", "--max-loss", "50", "--seed", "8"],
        "run",
    ),
    (["plan", "--balance", "100", "--goal", "10", "--max-loss", "50", "--seed", "8"], "plan"),
    (["plan", "--balance", "500", "--goal", "50", "--max-loss", "200", "--sweep", "--seed", "8"], "plan"),
    (
        ["plan", "--balance", "100", "--goal", "10", "--max-loss", "50", "--seed", "8", "--series", "1000", "--reset"],
        "plan",
    ),
    (PLAY + ["--chases", "2000", "--reset", "--seed", "7"], "series"),
    (PLAY + ["--chases", "300", "--seed", "7"], "series"),
]


@pytest.mark.parametrize(
    "argv, name", README_COMMANDS, ids=["play", "plan", "sweep", "plan-series", "series-reset", "series"]
)
def test_the_readme_commands_print_and_save_documents_their_schemas_allow(velmora, capsys, tmp_path, argv, name):
    assert main(argv + ["--json", "--out", str(tmp_path)]) == 0
    validate(json.loads(capsys.readouterr().out), name)
    for path in tmp_path.glob("*.json"):
        kind = "balance_history" if path.name.endswith("-balance.json") else path.name.split("-")[0]
        validate(json.loads(path.read_text()), kind)
