"""The bankroll over a series of chases, inside the band the exact forecast of the series gives."""

import numpy as np

from ..money import show_amount
from ..rules import LOSS_LIMIT
from .canvas import new_figure, save_png
from .style import ENDING_COLOURS, START, ChartFrame, amount, legend_below, money_axis

FORECAST, BANKROLL, INTERRUPTED = "tab:orange", "tab:blue", "black"


def draw_series(report, path, *, frame: ChartFrame) -> None:
    """`report`: a `runs.series.SeriesReport` with its exact forecast and its bands; `frame`: its
    currency and the bankroll it starts from. A series stops below the max loss, a bankroll, not
    below a loss line of one chase, so it draws that line itself."""
    held = np.array(report.bankroll(), dtype=float)
    count = len(report.played)
    chases = np.arange(held.size)
    # The band up to the first point at or past the last chase played, so that it reaches the end
    # of the line (the axis stops at the last chase) when the series stopped between its points.
    last = held.size - 1
    beyond = min((band[0] for band in report.exact.bands if band[0] >= last), default=last)
    bands = np.array([band for band in report.exact.bands if band[0] <= beyond], dtype=float)

    figure = new_figure(8, 4.5, constrained=True)
    axes = figure.add_subplot()
    axes.fill_between(
        bands[:, 0],
        bands[:, 1],
        bands[:, 2],
        color=FORECAST,
        alpha=0.2,
        linewidth=0,
        label="exact central 95% of the bankroll",
    )
    axes.plot(bands[:, 0], bands[:, 3], color=FORECAST, linestyle="--", linewidth=1, label="exact expectation")
    axes.plot(
        chases,
        held,
        color=BANKROLL,
        linewidth=1.2,
        label=f"bankroll: {report.goals:,} of {count:,} chases reached the goal",
    )
    axes.axhline(float(frame.start), color=START, linestyle=":", linewidth=1, label=f"start {amount(frame.start)}")
    if not report.reset:
        axes.axhline(
            float(report.max_loss),
            color=ENDING_COLOURS[LOSS_LIMIT],
            linestyle=":",
            linewidth=1,
            label=f"below {amount(report.max_loss)} (the max loss) the series stops",
        )
    if report.stopped:
        why = "interrupted" if report.interrupted else "stopped"
        axes.plot(
            chases[-1:],
            held[-1:],
            linestyle="none",
            marker="D",
            markersize=7,
            clip_on=False,
            color=INTERRUPTED if report.interrupted else ENDING_COLOURS[LOSS_LIMIT],
            label=f"{why} after {count:,} of {report.chases:,} chases: {amount(held[-1])} left",
        )
    axes.set_xlabel("chases played")
    axes.set_ylabel(frame.label("bankroll"))
    money_axis(axes.yaxis)
    axes.set_xlim(0, max(1, held.size - 1))
    starts = "each from the same balance" if report.reset else "each from the last one's balance"
    frame.put_title(
        axes,
        f"Velmora series: {count:,} chases of base unit {show_amount(report.base_unit)}, goal "
        f"{amount(report.goal)}, max loss {amount(report.max_loss)}, {starts}",
        f"reached the goal: {100 * report.goals / max(1, count):.2f}%, exact chance {100 * report.chance:.2f}%",
    )
    axes.grid(True, alpha=0.3)
    legend_below(figure, axes, columns=2)
    save_png(figure, path)
