"""The balance history of one chase, as the live statistics window shows it."""

from .canvas import new_figure, save_png
from .style import ENDING_COLOURS, START, ChartFrame, amount, legend_below, money_axis


def draw_balance_history(path, spins, balances, *, label, frame: ChartFrame, ending=None) -> None:
    """`ending`: how the chase ended, a stop code and a few words, marked at its last point (None
    while it is still going)."""
    from matplotlib.ticker import MaxNLocator

    figure = new_figure(8, 4.5, constrained=True)
    axes = figure.add_subplot()
    axes.plot(spins, balances, marker="o", markersize=3, linewidth=1.5, color="tab:blue", label=label)
    axes.axhline(frame.start, color=START, linestyle="--", linewidth=1, label=f"start {amount(frame.start)}")
    frame.mark_goal_and_loss(axes)
    if ending is not None and len(spins):
        code, words = ending
        axes.plot(
            spins[-1:],
            balances[-1:],
            linestyle="none",
            marker="D",
            markersize=7,
            clip_on=False,
            color=ENDING_COLOURS.get(code, "black"),
            label=f"end {amount(balances[-1])}: {words}",
        )
    frame.put_title(axes)
    axes.set_xlabel("spins played")
    axes.xaxis.set_major_locator(MaxNLocator(integer=True))
    if max(spins, default=0) < 1:
        # A chase without a spin: a span of whole spins, not fractions of one around 0.
        axes.set_xlim(-0.5, 1.5)
    axes.set_ylabel(frame.label("balance"))
    money_axis(axes.yaxis)
    axes.grid(True, alpha=0.3)
    legend_below(figure, axes, columns=3)
    save_png(figure, path)
