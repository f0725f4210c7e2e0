"""The live statistics window, drawn headless: the balance history saved as a PNG."""

import time
import types

from matplotlib.ticker import MaxNLocator

from .chart_style import ENDING_COLOURS, START, MoneyFormatter, amount, legend_below, new_figure, save, title
from .stop import GOAL, LOSS_LIMIT


class BalanceChart:
    """Holds the history lists that the strategy keeps growing and draws them when asked.

    With `live` on, `keep_alive` redraws the file now and then during the chase, so an image
    viewer pointed at it follows the run; `run` always draws the final picture. A picture that
    cannot be saved during the chase is noted in `unsaved` and does not stop the chase.
    """

    redraw_every = 0.5  # real seconds between live redraws

    def __init__(
        self,
        title,
        label,
        icon_path,
        initial_balance,
        *,
        path,
        live=False,
        goal_line=None,
        loss_line=None,
        currency=None,
        heading=None,
        ending=None,
    ):
        self.title = str(title)
        self.label = str(label)
        self.icon_path = icon_path  # a desktop window's icon; a PNG has no use for it
        self.initial_balance = initial_balance
        self.path = path
        self.live = live
        self.goal_line = goal_line
        self.loss_line = loss_line
        self.currency = currency
        self.heading = heading  # the title's lines
        self.ending = ending  # how the chase ended: a stop code and a few words, for the last point
        self.spins: list = []
        self.balances: list = []
        self.stake = 0
        self.updates = 0
        self.drawn = 0
        self.unsaved: list[str] = []
        self._last_draw = None

    def update_graph(self, label, spins, balances, stake):
        self.label = str(label)
        self.spins = spins
        self.balances = balances
        self.stake = stake
        self.updates += 1

    def _draw_noting_failure(self) -> None:
        try:
            self.draw()
        except OSError as error:
            self.unsaved.append(f"could not save the chart {self.path}: {error.strerror or error}")

    def keep_alive(self):
        if self.live and (self._last_draw is None or time.monotonic() - self._last_draw >= self.redraw_every):
            self._draw_noting_failure()

    def run(self):
        self._draw_noting_failure()

    def draw(self) -> None:
        self._last_draw = time.monotonic()
        figure = new_figure()
        axes = figure.add_subplot()
        axes.plot(
            self.spins, self.balances, marker="o", markersize=3, linewidth=1.5, color="tab:blue", label=self.label
        )
        axes.axhline(
            self.initial_balance,
            color=START,
            linestyle="--",
            linewidth=1,
            label=f"start {amount(self.initial_balance)}",
        )
        if self.goal_line is not None:
            axes.axhline(
                self.goal_line,
                color=ENDING_COLOURS[GOAL],
                linestyle=":",
                linewidth=1.2,
                label=f"goal {amount(self.goal_line)}",
            )
        if self.loss_line is not None:
            axes.axhline(
                self.loss_line,
                color=ENDING_COLOURS[LOSS_LIMIT],
                linestyle=":",
                linewidth=1.2,
                label=f"loss limit {amount(self.loss_line)}",
            )
        if self.ending is not None and self.spins:
            code, words = self.ending
            axes.plot(
                self.spins[-1:],
                self.balances[-1:],
                linestyle="none",
                marker="D",
                markersize=7,
                color=ENDING_COLOURS.get(code, "black"),
                label=f"end {amount(self.balances[-1])}: {words}",
            )
        title(axes, *(self.heading or [f"{self.title}: {self.label}"]))
        axes.set_xlabel("spins played")
        axes.xaxis.set_major_locator(MaxNLocator(integer=True))
        if max(self.spins, default=0) < 1:
            # A chase without a spin: a span of whole spins, not fractions of one around 0.
            axes.set_xlim(-0.5, 1.5)
        axes.set_ylabel(f"balance ({self.currency})" if self.currency else "balance")
        axes.yaxis.set_major_formatter(MoneyFormatter())
        axes.grid(True, alpha=0.3)
        legend_below(figure, axes, columns=3)
        save(figure, self.path)
        self.drawn += 1


def make_stavorn(path, *, live=False, goal_line=None, loss_line=None, currency=None, heading=None):
    """A stand-in for the host's graph module whose `LiveGraph` windows draw into `path`."""
    graph = types.ModuleType("Stavorn", "Sandbox stand-in for the host's live statistics window.")
    graph.windows = []
    graph.goal_line, graph.loss_line = goal_line, loss_line

    class LiveGraph(BalanceChart):
        def __init__(self, title, label, icon_path, initial_balance):
            super().__init__(
                title,
                label,
                icon_path,
                initial_balance,
                path=path,
                live=live,
                goal_line=goal_line,
                loss_line=loss_line,
                currency=currency,
                heading=heading,
            )
            graph.windows.append(self)

    graph.LiveGraph = LiveGraph
    return graph
