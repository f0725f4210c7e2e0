"""The balance history of one chase, as the live statistics window shows it."""

from ..money import show_amount
from .canvas import new_figure, save_png


def draw_balance_history(
    path, spins, balances, *, label, initial_balance, goal_line=None, loss_line=None, currency=None, title
) -> None:
    from matplotlib.ticker import MaxNLocator, StrMethodFormatter

    figure = new_figure(8, 4.5)
    axes = figure.add_subplot()
    axes.plot(spins, balances, marker="o", markersize=3, linewidth=1.5, color="tab:blue", label=label)
    axes.axhline(
        initial_balance, color="grey", linestyle="--", linewidth=1, label=f"start {show_amount(initial_balance)}"
    )
    for line, color, name in ((goal_line, "tab:green", "goal"), (loss_line, "tab:red", "loss limit")):
        if line is not None:
            axes.axhline(line, color=color, linestyle=":", linewidth=1.2, label=f"{name} {show_amount(line)}")
    axes.set_title(title, fontsize="medium")
    axes.set_xlabel("spins played")
    axes.xaxis.set_major_locator(MaxNLocator(integer=True))
    if max(spins, default=0) < 1:
        # A chase without a spin: a span of whole spins, not fractions of one around 0.
        axes.set_xlim(-0.5, 1.5)
    axes.set_ylabel(f"balance ({currency})" if currency else "balance")
    axes.yaxis.set_major_formatter(StrMethodFormatter("{x:.2f}"))
    axes.grid(True, alpha=0.3)
    axes.legend(loc="best", fontsize="small")
    save_png(figure, path)
