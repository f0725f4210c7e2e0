"""How a chase ends, as a chart: the exact chance of every final balance for one base unit."""

from ..money import show_amount
from ..rules import GOAL, LADDER_OUT, LOSS_LIMIT
from .canvas import new_figure, save_png
from .style import ENDING_COLOURS, START, ChartFrame, amount, legend_below, money_axis, percent

EXPECTED = "black"


def draw_final_balances(forecast, path, *, base_unit, frame: ChartFrame) -> None:
    """`forecast`: the `exact.Forecast` of a chase with base unit `base_unit` in `frame`
    (`ChartFrame.of_chase`, headed by `final_heading`)."""
    amounts, chances = forecast.final_balances, forecast.final_chances
    balance, floor, target = frame.start, frame.loss_line, frame.goal_line
    # A chase below the goal ends at the loss limit when one more stake would break it, else
    # after 36 misses. The bars are coloured by where they stand; the legend's chances are the
    # exact ones of each ending (a 36th miss that happens to land next to the limit is counted
    # there, and drawn in the loss limit's colour).
    won = amounts >= target
    at_limit = ~won & (amounts - base_unit < floor)
    endings = (
        (GOAL, won, "goal reached", forecast.probability),
        (LOSS_LIMIT, at_limit, "loss limit", forecast.loss_limit_chance),
        (LADDER_OUT, ~won & ~at_limit, "36 misses in a row", forecast.misses_chance),
    )
    figure = new_figure(8, 4.5, constrained=True)
    axes = figure.add_subplot()
    for code, where, words, chance in endings:
        if chance > 0 or where.any():  # an ending that cannot happen has no place in the legend
            axes.vlines(
                amounts[where],
                0,
                100 * chances[where],
                color=ENDING_COLOURS[code],
                linewidth=2,
                label=f"{words}: {percent(chance)}",
            )
    axes.axvline(balance, color=START, linestyle=":", linewidth=1, label=f"start {amount(balance)}")
    axes.axvline(
        forecast.expected_final_balance,
        color=EXPECTED,
        linestyle="--",
        linewidth=1,
        label=f"expected {amount(forecast.expected_final_balance)} (net {forecast.expected_net:+,.2f})",
    )
    axes.set_xlabel(frame.label("final balance"))
    money_axis(axes.xaxis)
    axes.set_ylabel("chance (%)")
    axes.set_ylim(0, None)
    frame.put_title(
        axes,
        f"{forecast.expected_spins:,.1f} spins and {forecast.expected_staked:,.2f} staked on average",
    )
    axes.grid(True, axis="y", alpha=0.3)
    legend_below(figure, axes, columns=3)
    save_png(figure, path)


def final_heading(base_unit, balance, goal, max_loss) -> str:
    return (
        f"How a chase ends: base unit {show_amount(base_unit)}, balance {amount(balance)}, "
        f"goal {amount(goal)}, max loss {amount(max_loss)}"
    )
