"""The live statistics window, drawn headless: the balance history saved as a PNG.

The window keeps what the strategy hands it and knows when to draw; the picture itself is a
chart (`charts.balance.draw_balance_history`), handed in as `draw` by whoever opens the table.
"""

import time
import types

from ..files.interrupts import held_interrupts
from ..files.unsaved import could_not_save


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
        draw=None,
        live=False,
        frame=None,
    ):
        self.title = str(title)
        self.label = str(label)
        self.icon_path = icon_path  # a desktop window's icon; a PNG has no use for it
        self.initial_balance = initial_balance
        self.path = path
        self._draw = draw  # draw(path, spins, balances, label=..., frame=...); None: never drawn
        self.live = live
        self.frame = frame  # the chart's currency, start, goal and loss lines and title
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
        if self._draw is None:
            return
        try:
            self.draw()
        except OSError as error:
            self.unsaved.append(could_not_save("chart", self.path, error))

    def keep_alive(self):
        if self.live and (self._last_draw is None or time.monotonic() - self._last_draw >= self.redraw_every):
            self._draw_noting_failure()

    def run(self):
        self._draw_noting_failure()

    def draw(self) -> None:
        self._last_draw = time.monotonic()
        with held_interrupts():  # the first drawing imports matplotlib
            self._draw(
                self.path,
                self.spins,
                self.balances,
                label=self.label,
                frame=self.frame,
            )
        self.drawn += 1


def make_stavorn(path, *, draw=None, live=False, frame=None):
    """A stand-in for the host's graph module whose `LiveGraph` windows `draw` into `path`, in
    `frame` (a `charts.style.ChartFrame`, which this layer only hands on)."""
    graph = types.ModuleType("Stavorn", "Sandbox stand-in for the host's live statistics window.")
    graph.windows = []

    class LiveGraph(BalanceChart):
        def __init__(self, title, label, icon_path, initial_balance):
            super().__init__(
                title,
                label,
                icon_path,
                initial_balance,
                path=path,
                draw=draw,
                live=live,
                frame=frame,
            )
            graph.windows.append(self)

    graph.LiveGraph = LiveGraph
    return graph
