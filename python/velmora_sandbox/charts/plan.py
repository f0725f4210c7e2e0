"""The plan as a chart: the exact chance per base unit beside the strategy's estimate, with how
the rest of the chases end (the loss limit, 36 misses) stacked above it, and the best any play
could do, and bold play, across it; below, what a chase with each base unit costs on average.

The estimate's distance from the exact chance is in the plan's JSON: on this scale it would be
too thin to see, and it is a check of the strategy's estimate rather than a reason to play.
"""

from ..exact.endings import forecast_endings
from ..money import show_amount
from ..rules import GOAL, LADDER_OUT, LOSS_LIMIT, RUNS_PER_ESTIMATE
from .canvas import new_figure, save_png
from .style import ENDING_COLOURS, percent

BAR, LOSS, MISSES = ENDING_COLOURS[GOAL], ENDING_COLOURS[LOSS_LIMIT], ENDING_COLOURS[LADDER_OUT]
NOT_PLAYED, NOT_TAKEN = "lightgrey", "black"
BEST, BOLD = "black", "tab:orange"
# More candidates than this and their labels are turned to fit side by side.
UPRIGHT_LABELS = 8


def draw_plan(report, path) -> None:
    """`report`: a `runs.plan.PlanReport`."""
    from matplotlib.lines import Line2D
    from matplotlib.patches import Patch

    candidates = report.candidates
    labels = [show_amount(c.base_unit) for c in candidates]
    positions = list(range(len(candidates)))
    played = [i for i, c in enumerate(candidates) if c.too_large_for is None]
    unplayed = [i for i, c in enumerate(candidates) if c.too_large_for is not None]
    solved = [i for i in played if candidates[i].forecast is not None]
    chosen = (
        None if report.tie_break else next((i for i, c in enumerate(candidates) if c.base_unit == report.chosen), None)
    )

    figure = new_figure(10, 6.5)
    chances, costs = figure.subplots(2, 1, sharex=True, height_ratios=[3, 2])

    endings = [forecast_endings(candidates[i].forecast) for i in solved]
    goal = [e.goal for e in endings]
    loss = [e.loss_limit for e in endings]
    chances.bar(solved, goal, color=BAR, alpha=0.8)
    chances.bar(solved, loss, bottom=goal, color=LOSS, alpha=0.45)
    chances.bar(
        solved, [e.misses for e in endings], bottom=[g + s for g, s in zip(goal, loss)], color=MISSES, alpha=0.45
    )
    # A candidate the table cannot take is outlined and its label greyed: its figures are the
    # planning tools', not a chase anyone could play there.
    untaken = [i for i in played if candidates[i].table_note is not None]
    chances.bar(untaken, [100] * len(untaken), color="none", edgecolor=NOT_TAKEN, linewidth=1.5, hatch="..")
    for i in sorted(set(played) - set(solved)):
        chances.text(
            i, 50, "exact chance\nskipped:\ntoo large", ha="center", va="center", fontsize="x-small", color="dimgrey"
        )
    # Unplayed candidates are not a 0%: a hatched outline over the whole height, and a word.
    chances.bar(unplayed, [100] * len(unplayed), color="none", edgecolor=NOT_PLAYED, hatch="//")
    for i in unplayed:
        chances.text(
            i,
            50,
            f"not played:\nlarger than\nthe {candidates[i].too_large_for}",
            ha="center",
            va="center",
            fontsize="x-small",
            color="dimgrey",
        )
    chances.plot(played, [candidates[i].percentage for i in played], "o", color="black")
    if chosen is not None:
        exact = candidates[chosen].forecast
        height = forecast_endings(exact).goal if exact else candidates[chosen].percentage
        chances.annotate(
            "chosen",
            (chosen, height),
            xytext=(chosen, min(height + 12, 95)),
            ha="center",
            fontsize="small",
            fontweight="bold",
            arrowprops={"arrowstyle": "->"},
        )
    chances.set_ylim(0, 100)
    chances.set_ylabel("chance of the goal (%)")
    note = (
        "no candidate fits"
        if report.none_fits
        else ("no candidate chosen (tie-break only)" if report.tie_break else f"chosen {show_amount(report.chosen)}")
    )
    chances.set_title(
        f"Velmora plan at {report.profile.table}: balance "
        f"{show_amount(report.balance, grouped=True)}, goal {show_amount(report.goal, grouped=True)}, max loss "
        f"{show_amount(report.max_loss, grouped=True)} {report.profile.currency}\n"
        f"seed {report.seed}, {note}",
        fontsize="medium",
    )
    chances.grid(True, axis="y", alpha=0.3)
    handles = [
        Patch(color=BAR, alpha=0.8, label="exact chance of the goal"),
        Patch(color=LOSS, alpha=0.45, label="loss limit"),
        Patch(color=MISSES, alpha=0.45, label="36 misses in a row"),
        Line2D([], [], marker="o", linestyle="none", color="black", label=f"estimate ({RUNS_PER_ESTIMATE} chases)"),
    ]
    if unplayed:
        handles.append(Patch(facecolor="none", edgecolor=NOT_PLAYED, hatch="//", label="not played"))
    if untaken:
        handles.append(Patch(facecolor="none", edgecolor=NOT_TAKEN, hatch="..", label="the table cannot take it"))
    plays = report.plays
    lines = ((plays and plays.best, BEST, "--", "best play"), (plays and plays.bold, BOLD, ":", "bold play"))
    for play, colour, style, name in lines:
        if play is not None:
            # Two lines that nearly meet stay apart by their colour and their dashes.
            chances.axhline(100 * play.probability, color=colour, linestyle=style, linewidth=1.8)
            handles.append(
                Line2D(
                    [],
                    [],
                    color=colour,
                    linestyle=style,
                    linewidth=1.8,
                    label=f"{name}: {percent(play.probability)},\nexpected net {play.expected_net:+,.2f}",
                )
            )
    chances.legend(handles=handles, loc="upper left", bbox_to_anchor=(1.01, 1.0), fontsize="small")

    cost = [-candidates[i].forecast.expected_net for i in solved]
    costs.bar(solved, cost, color="dimgrey", alpha=0.7)
    for i, value in zip(solved, cost):
        costs.annotate(
            f"{value:,.2f}", (i, value), xytext=(0, 3), textcoords="offset points", ha="center", fontsize="x-small"
        )
    costs.set_ylim(0, max(cost, default=1) * 1.25 or 1)
    costs.set_ylabel(f"expected cost a chase\n({report.profile.currency})")
    costs.grid(True, axis="y", alpha=0.3)
    many = len(candidates) > UPRIGHT_LABELS
    costs.set_xticks(positions, labels, rotation=45 if many else 0, ha="right" if many else "center")
    for i, tick in enumerate(costs.get_xticklabels()):
        if i == chosen:
            tick.set_fontweight("bold")
        if candidates[i].table_note is not None:
            tick.set_color("dimgrey")
    costs.set_xlabel(f"base unit ({report.profile.currency})")
    save_png(figure, path)
