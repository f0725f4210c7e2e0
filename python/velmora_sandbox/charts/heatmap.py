"""A backwards search as a chart: the exact chance of the goal over goal x loss limit at one base
unit, each cell labelled, and the cells that meet the player's constraints outlined."""

from ..money import show_amount, show_cents
from .canvas import new_figure, save_png

MEETS = "black"


def draw_heat_map(report, path) -> None:
    """`report`: a `runs.budget.BudgetReport` with a chosen setting."""
    import numpy as np

    grid, chosen = report.grid, report.chosen
    chance = 100 * report.heat_map()
    constraints = report.settings.constraints
    figure = new_figure(8.5, 6.5, constrained=True)
    axes = figure.add_subplot()
    shown = np.ma.masked_invalid(chance)
    image = axes.imshow(shown, cmap="viridis", vmin=0, vmax=100, origin="lower", aspect="auto")
    for row in range(chance.shape[0]):
        for column in range(chance.shape[1]):
            value = chance[row, column]
            if np.isnan(value):
                axes.text(column, row, "-", ha="center", va="center", fontsize="x-small", color="grey")
                continue
            axes.text(
                column,
                row,
                f"{value:.1f}",
                ha="center",
                va="center",
                fontsize="x-small",
                color="white" if value < 60 else "black",
            )
    for setting in report.meeting:
        if setting.unit_cents <= chosen.unit_cents <= setting.last_cents:
            row, column = grid.goals.index(setting.goal), grid.max_losses.index(setting.max_loss)
            axes.add_patch(_outline(row, column))
    axes.plot([], [], "s", markerfacecolor="none", markeredgecolor=MEETS, label="meets every constraint")
    axes.set_xticks(range(len(grid.max_losses)), [show_amount(m) for m in grid.max_losses])
    axes.set_yticks(range(len(grid.goals)), [show_amount(g) for g in grid.goals])
    currency = report.settings.profile.currency
    axes.set_xlabel(f"max loss ({currency})")
    axes.set_ylabel(f"goal ({currency})")
    figure.colorbar(image, ax=axes, label="chance of the goal (%)")
    axes.set_title(
        f"Chance of the goal at base unit {show_cents(chosen.unit_cents)}, balance "
        f"{show_amount(report.settings.balance)} {currency}\nwanted: at least {100 * constraints.least_chance:g}% "
        f"to reach the goal, at most {100 * constraints.most_loss_limit:g}% to hit the loss limit",
        fontsize="medium",
    )
    axes.legend(loc="upper center", bbox_to_anchor=(0.5, -0.1), frameon=False, fontsize="small")
    save_png(figure, path)


def _outline(row: int, column: int):
    from matplotlib.patches import Rectangle

    return Rectangle((column - 0.5, row - 0.5), 1, 1, fill=False, edgecolor=MEETS, linewidth=2)
