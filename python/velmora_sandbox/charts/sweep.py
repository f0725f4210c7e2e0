"""Every whole-cent base unit as a chart: the exact chance of the goal and the expected net result
against the base unit, the table's own candidates and the best amount marked, and the best any
play could do across both.

The base unit runs on a log scale: the chance climbs fastest among the small amounts, and the
steps where the goal or the loss limit holds one stake fewer stay apart at the large ones.
"""

from ..money import SHOWN_AS_ZERO, show_amount, show_cents
from .canvas import new_figure, save_png
from .style import percent

LINE, CANDIDATE, BEST, PLAY = "tab:blue", "black", "tab:red", "tab:green"


def draw_sweep(report, path) -> None:
    """`report`: a `runs.plan.PlanReport` with its sweep."""
    sweep = report.sweep.sweep
    currency = report.profile.currency
    units = sweep.cents / 100
    figure = new_figure(10, 6.5)
    chances, nets = figure.subplots(2, 1, sharex=True, height_ratios=[3, 2])
    chances.plot(units, 100 * sweep.probability, color=LINE, linewidth=1.2, label="exact chance, every amount")
    nets.plot(units, sweep.expected_net, color=LINE, linewidth=1.2)

    solved = [c for c in report.candidates if c.forecast is not None]
    if solved:
        xs = [c.base_unit for c in solved]
        chances.plot(
            xs, [100 * c.forecast.probability for c in solved], "o", color=CANDIDATE, label="table's candidates"
        )
        nets.plot(xs, [c.forecast.expected_net for c in solved], "o", color=CANDIDATE)
        for c in solved:
            chance = 100 * c.forecast.probability
            chances.annotate(
                show_amount(c.base_unit),
                (c.base_unit, chance),
                # Below the point, but above it near 0%, where below would be under the axis.
                xytext=(0, 8 if chance < 8 else -14),
                textcoords="offset points",
                ha="center",
                fontsize="x-small",
            )

    best, cheapest = sweep.best, sweep.cheapest_best
    # No amount is starred as the best at a chance that shows as 0.00%.
    if best is not None and sweep.probability[best] >= SHOWN_AS_ZERO:
        label = f"best: {show_cents(int(sweep.cents[best]))}, {percent(sweep.probability[best])}"
        if cheapest != best:
            label += f"\ncheapest of that chance: {show_cents(int(sweep.cents[cheapest]))}"
        for index in {best, cheapest}:
            chances.plot(units[index], 100 * sweep.probability[index], "*", color=BEST, markersize=14)
            nets.plot(units[index], sweep.expected_net[index], "*", color=BEST, markersize=14)
        chances.plot([], [], "*", color=BEST, markersize=14, label=label)

    play = report.plays.best if report.plays is not None else None
    if play is not None:
        chances.axhline(
            100 * play.probability, color=PLAY, linestyle="--", label=f"best play: {percent(play.probability)}"
        )
        nets.axhline(play.expected_net, color=PLAY, linestyle="--")

    from matplotlib.ticker import FuncFormatter

    chances.set_xscale("log")
    nets.xaxis.set_major_formatter(FuncFormatter(lambda value, _: f"{value:g}"))
    chances.set_ylim(0, 100)
    chances.set_ylabel("chance of the goal (%)")
    chances.grid(True, alpha=0.3)
    chances.legend(loc="upper left", bbox_to_anchor=(1.01, 1.0), fontsize="small")
    chances.set_title(
        f"Every base unit at {report.profile.table}: balance {show_amount(report.balance, grouped=True)}, goal "
        f"{show_amount(report.goal, grouped=True)}, max loss {show_amount(report.max_loss, grouped=True)} {currency}\n"
        f"{sweep.cents.size:,} amounts from {show_cents(int(sweep.cents[0]))} to "
        f"{show_cents(int(sweep.cents[-1]))}, {sweep.solves:,} exact solves",
        fontsize="medium",
    )
    nets.set_ylabel(f"expected net a chase ({currency})")
    nets.grid(True, alpha=0.3)
    nets.set_xlabel(f"base unit ({currency}, log scale)")
    save_png(figure, path)
