"""The course of a chase as two charts: the chance of being done by spin n (with its table time),
and the chance of being down at least x below the starting balance at some point."""

from ..money import show_amount
from ..rules import LOSS_LIMIT
from .canvas import new_figure, save_png
from .style import ENDING_COLOURS, ChartFrame, amount, legend_below, money_axis, percent

CURVE, MARK = "tab:blue", "black"
MARKED = (0.5, 0.9)  # the chances "done by spin n" marks


def course_heading(base_unit, balance, goal, max_loss) -> str:
    return (
        f"The course of a chase: base unit {show_amount(base_unit)}, balance {amount(balance)}, "
        f"goal {amount(goal)}, max loss {amount(max_loss)}"
    )


def draw_done_by_spin(course, path, seconds_a_spin: float, frame: ChartFrame) -> None:
    """`course`: an `exact.course.Course`; its table time at `seconds_a_spin` on the top axis."""
    done = course.done_by
    figure = new_figure(8, 4.5, constrained=True)
    axes = figure.add_subplot()
    axes.step(range(done.size), 100 * done, where="post", color=CURVE, linewidth=1.5, label="done by spin n")
    for level in MARKED:
        spins = course.done_within(level)
        if spins is not None:
            axes.plot(
                [spins],
                [100 * done[spins]],
                "o",
                color=MARK,
                label=f"{100 * level:g}% done within {spins} spins ({spins * seconds_a_spin / 60:,.0f} min)",
            )
    axes.axvline(
        course.expected_spins, color=MARK, linestyle="--", linewidth=1, label=f"{course.expected_spins:,.1f} on average"
    )
    from matplotlib.ticker import MaxNLocator

    axes.xaxis.set_major_locator(MaxNLocator(integer=True))
    axes.set_xlabel("spins")
    axes.set_ylabel("chance the chase is over (%)")
    axes.set_ylim(0, 100)
    axes.set_xlim(0, max(1, course.done_within(0.999) or done.size))
    minutes = axes.secondary_xaxis(
        "top", functions=(lambda n: n * seconds_a_spin / 60, lambda m: m * 60 / seconds_a_spin)
    )
    minutes.set_xlabel(f"minutes of table time ({seconds_a_spin:g} s a spin)")
    frame.put_title(axes)
    axes.grid(True, alpha=0.3)
    legend_below(figure, axes, columns=2)
    save_png(figure, path)


def draw_down_at_least(course, path, frame: ChartFrame) -> None:
    """`course`: an `exact.course.Course` of a chase in `frame`."""
    down = course.down_at_least
    unit = course.unit_cents / 100
    depths = [depth * unit for depth in range(down.size)]
    figure = new_figure(8, 4.5, constrained=True)
    axes = figure.add_subplot()
    # Down at least x, for x between two depths a chase can reach, is down at least the deeper one.
    axes.step(depths, 100 * down, where="pre", color=CURVE, linewidth=1.5, label="down at least x at some point")
    axes.plot(depths, 100 * down, "o", color=CURVE, markersize=3)
    axes.axvline(
        course.expected_dip,
        color=MARK,
        linestyle="--",
        linewidth=1,
        label=f"deepest dip on average {amount(course.expected_dip)}",
    )
    if frame.loss_line is not None:
        limit = frame.start - frame.loss_line
        axes.axvline(
            limit,
            color=ENDING_COLOURS[LOSS_LIMIT],
            linestyle=":",
            linewidth=1.2,
            label=f"max loss {amount(limit)}: down that far {percent(course.chance_down(round(limit * 100)))}",
        )
    axes.set_xlabel(frame.label("down below the starting balance, x"))
    money_axis(axes.xaxis)
    axes.set_ylabel("chance (%)")
    axes.set_ylim(0, 100)
    frame.put_title(axes)
    axes.grid(True, alpha=0.3)
    legend_below(figure, axes, columns=2)
    save_png(figure, path)
