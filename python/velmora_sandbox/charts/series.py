"""The bankroll over a series of chases, inside the band the exact forecast of the series gives."""

import numpy as np

from ..money import show_amount
from .canvas import new_figure, save_png


def draw_series(report, path, *, currency: str) -> None:
    """`report`: a `runs.series.SeriesReport` with its exact forecast and its bands."""
    held = np.array(report.bankroll(), dtype=float)
    chases = np.arange(held.size)
    bands = np.array([band for band in report.exact.bands if band[0] <= held.size - 1], dtype=float)

    figure = new_figure(8, 4.5)
    axes = figure.add_subplot()
    axes.fill_between(
        bands[:, 0],
        bands[:, 1],
        bands[:, 2],
        color="tab:orange",
        alpha=0.2,
        linewidth=0,
        label="exact central 95% of the bankroll",
    )
    axes.plot(bands[:, 0], bands[:, 3], color="tab:orange", linestyle="--", linewidth=1, label="exact expectation")
    axes.plot(
        chases,
        held,
        color="tab:blue",
        linewidth=1.2,
        label=f"bankroll: {report.goals} of {len(report.played)} chases reached the goal",
    )
    axes.axhline(float(report.balance), color="grey", linestyle=":", linewidth=1, label="start")
    if not report.reset:
        axes.axhline(
            float(report.max_loss),
            color="tab:red",
            linestyle=":",
            linewidth=1,
            label=f"below {show_amount(report.max_loss)} the series stops",
        )
    axes.set_xlabel("chases played")
    axes.set_ylabel(f"bankroll ({currency})")
    axes.set_xlim(0, max(1, held.size - 1))
    starts = "each from the same balance" if report.reset else "each from the last one's balance"
    axes.set_title(
        f"Velmora series: {len(report.played)} chases of base unit "
        f"{show_amount(report.base_unit)}, goal {show_amount(report.goal)}, max loss "
        f"{show_amount(report.max_loss)}\n{starts}: exact chance "
        f"{100 * report.chance:.2f}%, reached {100 * report.goals / max(1, len(report.played)):.2f}%",
        fontsize="medium",
    )
    axes.grid(True, alpha=0.3)
    axes.legend(loc="best", fontsize="small", framealpha=0.9)
    save_png(figure, path)
