"""How a chase ends, as a chart: the exact chance of every final balance for one base unit."""

from ..money import show_amount
from .canvas import new_figure, save_png

GOAL, LOSS, EXPECTED = "tab:green", "tab:red", "black"


def draw_final_balances(forecast, path, *, base_unit, balance, goal, max_loss, currency: str) -> None:
    """`forecast`: the `exact.Forecast` of a chase with these amounts."""
    amounts, chances = forecast.final_balances, forecast.final_chances
    target = balance + goal
    won = amounts >= target
    figure = new_figure(8, 4.5)
    axes = figure.add_subplot()
    axes.vlines(
        amounts[won],
        0,
        100 * chances[won],
        color=GOAL,
        linewidth=2,
        label=f"goal reached: {100 * forecast.probability:.2f}%",
    )
    axes.vlines(
        amounts[~won],
        0,
        100 * chances[~won],
        color=LOSS,
        linewidth=2,
        label=f"loss limit: {100 * forecast.loss_limit_chance:.2f}%, 36 misses: {100 * forecast.misses_chance:.2f}%",
    )
    axes.axvline(balance, color="grey", linestyle=":", linewidth=1, label=f"start {show_amount(balance)}")
    axes.axvline(
        forecast.expected_final_balance,
        color=EXPECTED,
        linestyle="--",
        linewidth=1,
        label=f"expected {forecast.expected_final_balance:,.2f} (net {forecast.expected_net:+,.2f})",
    )
    axes.set_xlabel(f"final balance ({currency})")
    axes.set_ylabel("chance (%)")
    axes.set_ylim(0, None)
    axes.set_title(
        f"How a chase ends: base unit {show_amount(base_unit)}, balance "
        f"{show_amount(balance)}, goal {show_amount(goal)}, max loss "
        f"{show_amount(max_loss)}\n{forecast.expected_spins:.1f} spins and "
        f"{forecast.expected_staked:,.2f} staked on average",
        fontsize="medium",
    )
    axes.grid(True, axis="y", alpha=0.3)
    axes.legend(loc="upper left", fontsize="small")
    save_png(figure, path)
