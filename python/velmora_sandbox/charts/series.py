"""The bankroll over a series of chases, beside what the exact forecast expects of it."""

import numpy as np

from ..exact.outcome import Z95, variance
from ..money import show_amount
from .canvas import new_figure, save_png


def draw_series(report, path, *, currency: str) -> None:
    """`report`: a `runs.series.SeriesReport`."""
    held = np.array(report.bankroll(), dtype=float)
    chases = np.arange(held.size)
    expected = np.concatenate(([0.0], np.cumsum([report.forecast_of(c).expected_net for c in report.played])))
    spread = np.sqrt(np.concatenate(([0.0], np.cumsum([variance(report.forecast_of(c)) for c in report.played]))))
    centre = float(report.balance) + expected

    figure = new_figure(8, 4.5)
    axes = figure.add_subplot()
    axes.fill_between(
        chases,
        centre - Z95 * spread,
        centre + Z95 * spread,
        color="tab:orange",
        alpha=0.2,
        linewidth=0,
        label="95% range the forecast gives",
    )
    axes.plot(
        chases,
        centre,
        color="tab:orange",
        linestyle="--",
        linewidth=1,
        label=f"expected: {report.expected_net / max(1, len(report.played)):+,.2f} a chase",
    )
    axes.plot(
        chases,
        held,
        color="tab:blue",
        linewidth=1.2,
        label=f"bankroll: {report.goals} of {len(report.played)} chases reached the goal",
    )
    axes.axhline(float(report.balance), color="grey", linestyle=":", linewidth=1)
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
    axes.legend(loc="lower left", fontsize="small")
    save_png(figure, path)
