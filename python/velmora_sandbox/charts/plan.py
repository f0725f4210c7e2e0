"""The plan as a chart: the exact chance per base unit beside the strategy's estimate, with how
the rest of the chases end (the loss limit, 36 misses) stacked above it, and the best any play
could do, and bold play, across it.

On a 0 to 100 scale a 95% interval of 10000 chases is a point or two wide, too thin to see, so a
second panel shows each estimate's distance from the exact chance with its interval, on a scale
of its own.
"""

from ..exact.endings import forecast_endings
from ..money import show_amount
from ..rules import RUNS_PER_ESTIMATE
from .canvas import new_figure, save_png

BAR, NOT_PLAYED = "tab:blue", "lightgrey"
LOSS_LIMIT, MISSES = "tab:red", "tab:orange"
BEST, BOLD = "tab:green", "tab:purple"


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
    chances, errors = figure.subplots(2, 1, sharex=True, height_ratios=[3, 2])

    endings = [forecast_endings(candidates[i].forecast) for i in solved]
    goal = [e.goal for e in endings]
    loss = [e.loss_limit for e in endings]
    chances.bar(solved, goal, color=BAR, alpha=0.8)
    chances.bar(solved, loss, bottom=goal, color=LOSS_LIMIT, alpha=0.35)
    chances.bar(
        solved, [e.misses for e in endings], bottom=[g + s for g, s in zip(goal, loss)], color=MISSES, alpha=0.35
    )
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
        Patch(color=LOSS_LIMIT, alpha=0.35, label="loss limit"),
        Patch(color=MISSES, alpha=0.35, label="36 misses in a row"),
        Line2D([], [], marker="o", linestyle="none", color="black", label=f"estimate ({RUNS_PER_ESTIMATE} chases)"),
    ]
    if unplayed:
        handles.append(Patch(facecolor="none", edgecolor=NOT_PLAYED, hatch="//", label="not played"))
    plays = report.plays
    for play, colour, name in ((plays and plays.best, BEST, "best play"), (plays and plays.bold, BOLD, "bold play")):
        if play is not None:
            chance = 100 * play.probability
            chances.axhline(chance, color=colour, linestyle="--", linewidth=1.5)
            handles.append(
                Line2D(
                    [],
                    [],
                    color=colour,
                    linestyle="--",
                    label=f"{name}: {chance:.2f}%,\nexpected net {play.expected_net:+,.2f}",
                )
            )
    chances.legend(handles=handles, loc="upper left", bbox_to_anchor=(1.01, 1.0), fontsize="small")

    if solved:
        offsets = [candidates[i].percentage - g for i, g in zip(solved, goal)]
        below = [candidates[i].percentage - candidates[i].interval[0] for i in solved]
        above = [candidates[i].interval[1] - candidates[i].percentage for i in solved]
        errors.errorbar(solved, offsets, yerr=[below, above], fmt="o", color="black", capsize=5)
    else:
        errors.set_ylim(-1, 1)
    errors.axhline(0, color=BAR, linewidth=1.5)
    errors.set_ylabel("estimate - exact\n(points, 95% interval)")
    errors.grid(True, axis="y", alpha=0.3)
    errors.set_xticks(positions, labels)
    for i, tick in enumerate(errors.get_xticklabels()):
        if i == chosen:
            tick.set_fontweight("bold")
    errors.set_xlabel(f"base unit ({report.profile.currency})")
    save_png(figure, path)
