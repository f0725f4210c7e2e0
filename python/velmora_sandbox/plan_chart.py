"""The plan as a bar chart: the exact chance per base unit, with the estimate and its interval."""
from matplotlib.backends.backend_agg import FigureCanvasAgg
from matplotlib.figure import Figure

from .plan import PlanReport


def draw_plan(report: PlanReport, path) -> None:
    labels = [str(candidate.base_unit) for candidate in report.candidates]
    positions = range(len(labels))
    exact = [100 * c.forecast.probability if c.forecast else 0.0 for c in report.candidates]
    colours = ["tab:orange" if c.base_unit == report.chosen else "tab:blue" for c in report.candidates]

    figure = Figure(figsize=(8, 4.5), dpi=100)
    FigureCanvasAgg(figure)
    axes = figure.add_subplot()
    axes.bar(positions, exact, color=colours, alpha=0.8, label="exact chance")
    played = [(i, c) for i, c in enumerate(report.candidates) if c.interval is not None]
    if played:
        xs = [i for i, _ in played]
        ys = [c.percentage for _, c in played]
        below = [c.percentage - c.interval[0] for _, c in played]
        above = [c.interval[1] - c.percentage for _, c in played]
        axes.errorbar(xs, ys, yerr=[below, above], fmt="o", color="black", capsize=4,
                      label="estimate (95% interval)")
    axes.set_xticks(list(positions), labels)
    axes.set_xlabel("base unit (chosen in orange)")
    axes.set_ylabel("chance of reaching the goal (%)")
    axes.set_ylim(0, 100)
    axes.set_title(f"Velmora plan: balance {report.balance}, goal {report.goal}, "
                   f"max loss {report.max_loss}")
    axes.grid(True, axis="y", alpha=0.3)
    axes.legend(loc="upper left", fontsize="small")
    figure.tight_layout()
    path.parent.mkdir(parents=True, exist_ok=True)
    figure.savefig(path, format="png")
