"""A headless figure and its saving, the same for every chart."""

from ..files.writing import replacing


def new_figure(width: float, height: float, *, constrained: bool = False):
    """A figure drawn by Agg: no window system, whatever matplotlib's default. A `constrained`
    layout also makes room for a legend outside the plot (`style.legend_below`)."""
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    from matplotlib.figure import Figure

    figure = Figure(figsize=(width, height), dpi=100, layout="constrained" if constrained else None)
    FigureCanvasAgg(figure)
    return figure


def save_png(figure, path) -> None:
    """Lays the figure out and puts it at `path` whole, or leaves `path` as it was.

    The layout is worked out once and then fixed: saving a figure whose layout engine is still
    set works it out twice more (once in a pass that only measures, once as it draws), each time
    measuring every text and tick again, to the same positions."""
    engine = figure.get_layout_engine()
    if engine is None:
        figure.tight_layout()
    else:
        engine.execute(figure)
        figure.set_layout_engine("none")
    with replacing(path) as stream:
        figure.savefig(stream, format="png")
