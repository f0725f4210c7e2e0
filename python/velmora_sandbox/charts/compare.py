"""Every compared system's endings side by side: how often each ends at the goal, at the loss
limit or otherwise (the best play's chance marked as the bound), and the chance of every final
balance, one strip per system."""

import numpy as np

from ..exact import system_solve
from ..rules import GOAL, LOSS_LIMIT, NO_BET
from .canvas import new_figure, save_png
from .style import ENDING_COLOURS, START, ChartFrame, amount, figure_title, money_axis

BOUND = "black"
# The area of the marker of a final balance the play ends on with certainty.
_MOST_AREA = 900.0


def draw_compare(report, path, *, frame: ChartFrame) -> None:
    """`report`: a `runs.compare.CompareReport`; `frame`: its currency, start, goal and loss limit."""
    rows = [row for row in ([report.best] if report.best is not None else []) + report.rows if row.solved]
    names = [f"{row.name} (bound)" if row.key == "best" else row.name for row in rows]
    height = 3.0 + 0.55 * len(rows)
    figure = new_figure(11, height, constrained=True)
    endings, finals = figure.subplots(1, 2, sharey=True, width_ratios=(2, 3))
    where = np.arange(len(rows))[::-1]

    left = np.zeros(len(rows))
    for code, words, chances in (
        (GOAL, "goal", [row.goal for row in rows]),
        (LOSS_LIMIT, "loss limit", [row.loss_limit for row in rows]),
        (NO_BET, "other ending", [row.other for row in rows]),
    ):
        shares = 100 * np.clip(np.asarray(chances), 0.0, 1.0)
        if shares.any():
            endings.barh(where, shares, left=left, color=ENDING_COLOURS[code], height=0.7, label=words)
        left += shares
    for y, row in zip(where, rows):
        endings.text(1, y, f"{100 * row.goal:.2f}%", va="center", ha="left", fontsize="small", color="white")
    if report.best is not None:
        endings.axvline(100 * report.best.goal, color=BOUND, linestyle="--", linewidth=1, label="best play's chance")
    endings.set_xlim(0, 100)
    endings.set_xlabel("chance of each ending (%)")
    endings.set_yticks(where, names)

    for y, row in zip(where, rows):
        balances = row.final_cents / 100
        area = _MOST_AREA * row.final_chances
        for code, ending in (
            (GOAL, system_solve.GOAL),
            (LOSS_LIMIT, system_solve.LOSS_LIMIT),
            (NO_BET, system_solve.OTHER),
        ):
            mask = row.final_endings == ending
            if mask.any():
                finals.scatter(
                    balances[mask], np.full(mask.sum(), y), s=area[mask], color=ENDING_COLOURS[code], alpha=0.6
                )
        expected = frame.start + row.expected_net
        finals.plot([expected], [y], marker="|", markersize=14, color=BOUND)
    finals.axvline(frame.start, color=START, linestyle=":", linewidth=1, label=f"start {amount(frame.start)}")
    finals.plot([], [], marker="|", linestyle="none", markersize=10, color=BOUND, label="expected final balance")
    for line, code, words in ((frame.goal_line, GOAL, "goal"), (frame.loss_line, LOSS_LIMIT, "loss limit")):
        finals.axvline(line, color=ENDING_COLOURS[code], linestyle=":", linewidth=1.2, label=f"{words} {amount(line)}")
    finals.set_xlabel(frame.label("final balance (marker area: its chance)"))
    money_axis(finals.xaxis)
    finals.tick_params(axis="y", left=False)
    for axes in (endings, finals):
        axes.grid(True, axis="x", alpha=0.3)
    figure_title(figure, *frame.heading)
    handles, labels = [], []
    for axes in (endings, finals):
        more_handles, more_labels = axes.get_legend_handles_labels()
        handles += more_handles
        labels += more_labels
    figure.legend(handles, labels, loc="outside lower center", ncols=4, fontsize="small", frameon=False)
    save_png(figure, path)
