"""The command lines the command-line tests start from: the README's chase, plan and comparison."""

PLAY = ["play", "--number", "17", "--base-unit", "1", "--balance", "100", "--goal", "10", "--max-loss", "50"]
PLAN = ["plan", "--balance", "100", "--goal", "10", "--max-loss", "50"]
COMPARE = ["compare", "--balance", "100", "--goal", "10", "--max-loss", "50"]
