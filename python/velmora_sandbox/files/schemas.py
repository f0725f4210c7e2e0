"""The JSON schema of each document the sandbox writes, kept beside the code that writes them so
that a reader of the files (or a test) can check them. Each allows keys beyond those it names."""

import json
from importlib.resources import files


def schema(name: str) -> dict:
    """`run` (run-NNNN.json, play --json), `balance_history` (run-NNNN-balance.json), `plan`
    (plan-NNNN.json, plan --json), `series` (series-NNNN.json, play --chases N --json), `budget`
    (budget-NNNN.json, budget --json) or `compare` (compare-NNNN.json, compare --json)."""
    return json.loads(files(__package__).joinpath("schemas", f"{name}.schema.json").read_text(encoding="utf-8"))
