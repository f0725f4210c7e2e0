"""What the player's charts share, so that each reads the same way at any size of amount: the
legend below the plot (never over the data), titles wrapped to the figure's width, amounts with
thousands separators, and one colour per way a chase ends."""

import functools
from dataclasses import dataclass, replace

from ..money import show_chance
from ..rules import GOAL, LADDER_OUT, LOSS_LIMIT, NO_BET, TABLE_MAXIMUM

ENDING_COLOURS = {
    GOAL: "tab:green",
    LOSS_LIMIT: "tab:red",
    LADDER_OUT: "tab:purple",
    TABLE_MAXIMUM: "tab:brown",
    NO_BET: "dimgrey",
}
START = "grey"
# Characters of a title line at the title's size on an 8-inch figure, with room to spare.
_TITLE_WIDTH = 92


@functools.cache
def _money_formatter_class():
    from matplotlib.ticker import Formatter

    class MoneyFormatter(Formatter):
        """Amounts with thousands separators: 1,100,000 rather than 1100000.00. Ticks that are
        all whole amounts show no cents; any other tick shows two decimals."""

        def __call__(self, value, pos=None) -> str:
            return f"{value:,.2f}"

        def format_ticks(self, values) -> list[str]:
            places = 0 if all(float(value).is_integer() for value in values) else 2
            return [f"{value:,.{places}f}" for value in values]

    return MoneyFormatter


def money_axis(axis) -> None:
    """Labels the ticks of `axis` (axes.xaxis or axes.yaxis) as amounts."""
    axis.set_major_formatter(_money_formatter_class()())


def amount(value) -> str:
    """An amount in a chart's text: thousands separators and two decimals."""
    return f"{value:,.2f}"


def percent(chance: float) -> str:
    """A chance from 0 to 1 as the player's text shows it."""
    return show_chance(chance)


def _wrapped(line: str) -> list[str]:
    """`line` cut after its commas into rows that fit, so that no amount is parted from its name."""
    rows, row = [], ""
    for piece in line.split(", "):
        longer = f"{row}, {piece}" if row else piece
        if row and len(longer) > _TITLE_WIDTH:
            rows.append(row + ",")
            row = piece
        else:
            row = longer
    return [*rows, row]


def title(axes, *lines: str) -> None:
    """A title of one or more lines, each wrapped to fit the figure."""
    axes.set_title("\n".join(row for line in lines if line for row in _wrapped(line)), fontsize="medium")


def figure_title(figure, *lines: str) -> None:
    """A title over all of a figure's plots, wrapped as `title` wraps."""
    figure.suptitle("\n".join(row for line in lines if line for row in _wrapped(line)), fontsize="medium")


def legend_below(figure, axes, columns: int = 2) -> None:
    """The legend of `axes` under the plot of a constrained figure, where it covers neither data
    nor labels."""
    handles, labels = axes.get_legend_handles_labels()
    figure.legend(handles, labels, loc="outside lower center", ncols=columns, fontsize="small", frameon=False)


@dataclass(frozen=True)
class ChartFrame:
    """What the charts of one chase share: the currency of their amounts, the balance it starts
    from, where its goal and its loss limit stand (as balances), and the title's lines."""

    currency: str | None
    start: float
    goal_line: float | None = None
    loss_line: float | None = None
    heading: tuple = ()

    @classmethod
    def of_chase(cls, currency, balance, goal, max_loss, heading=()) -> "ChartFrame":
        """The frame of a chase as the exact solver sees it: the lines are the balances the chase
        compares against, unrounded."""
        return cls(currency, balance, balance + goal, balance - max_loss, tuple(heading))

    def titled(self, *heading: str) -> "ChartFrame":
        return replace(self, heading=heading)

    def label(self, what: str) -> str:
        """An axis label: `what` in the currency."""
        return f"{what} ({self.currency})" if self.currency else what

    def mark_goal_and_loss(self, axes) -> None:
        """The goal and the loss limit as dotted lines across `axes`, each in its ending's colour."""
        for line, code, name in ((self.goal_line, GOAL, "goal"), (self.loss_line, LOSS_LIMIT, "loss limit")):
            if line is not None:
                axes.axhline(
                    line, color=ENDING_COLOURS[code], linestyle=":", linewidth=1.2, label=f"{name} {amount(line)}"
                )

    def put_title(self, axes, *more: str) -> None:
        title(axes, *self.heading, *more)
