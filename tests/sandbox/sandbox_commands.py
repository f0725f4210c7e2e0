"""The command lines the command-line tests start from (the README's chase, plan, search and comparison), and the
rows of a plan's table as they read them."""

import re

PLAY = ["play", "--number", "17", "--base-unit", "1", "--balance", "100", "--goal", "10", "--max-loss", "50"]
PLAN = ["plan", "--balance", "100", "--goal", "10", "--max-loss", "50"]
# The README's backwards search: at least 80% to reach the goal, at most 15% to hit the loss limit.
BUDGET = ["budget", "--balance", "100", "--at-least", "80", "--at-most-loss", "15"]
COMPARE = ["compare", "--balance", "100", "--goal", "10", "--max-loss", "50"]


def plan_rows(out: str) -> dict:
    """The first table of rows in `out` that lead with an amount, by that amount: the candidates."""
    rows = {}
    for line in out.splitlines():
        if re.match(r"\s+\d", line):
            rows[line.split()[0]] = line.split()
        elif rows:
            break
    return rows
