"""The command lines the command-line tests start from (the README's chase and plan), and the rows of a
plan's table as they read them."""

import re

PLAY = ["play", "--number", "17", "--base-unit", "1", "--balance", "100", "--goal", "10", "--max-loss", "50"]
PLAN = ["plan", "--balance", "100", "--goal", "10", "--max-loss", "50"]


def plan_rows(out: str) -> dict:
    """The first table of rows in `out` that lead with an amount, by that amount: the candidates."""
    rows = {}
    for line in out.splitlines():
        if re.match(r"\s+\d", line):
            rows[line.split()[0]] = line.split()
        elif rows:
            break
    return rows
