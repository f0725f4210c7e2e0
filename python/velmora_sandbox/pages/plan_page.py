"""A plan's page: its verdict and table as `plan` prints them, and controls for the goal, the loss
limit and the base unit that move over the exact grid worked out around the player's amounts
(`runs.plan_grid`), each showing the chance of every ending, the expected net and spins, the chance
of every final balance and the best any play could do there."""

import html

from ..exact.endings import forecast_endings
from ..money import show_amount, show_chance
from .html import page, text_block

# The final-balance charts of a whole grid draw at most this many bars (about 20 bytes each), and
# one chart at most `MOST_BARS_PER_ENDING` for each way a chase ends: more balances than that are
# drawn as bars that each sum a run of neighbouring balances, so that a page's size grows with
# neither the amounts nor the grid.
GRID_BARS = 16_000
MOST_BARS_PER_ENDING = 12
GOAL, LOSS_LIMIT, MISSES = 0, 1, 2
# Bars' chances are kept to a millionth: finer than any bar a screen can draw.
CHANCE_SCALE = 1_000_000


def bars_per_ending(points: int) -> int:
    """Bars for each way a chase ends in each of a grid's `points` charts."""
    return max(1, min(MOST_BARS_PER_ENDING, GRID_BARS // (3 * max(1, points))))


def final_bars(forecast, base_unit, balance, goal, max_loss, per_ending: int) -> list[list]:
    """[ending, chance in millionths, lowest balance, highest balance when it is another] of each
    bar: the chase's own comparisons tell the endings apart, as in the plan's final-balance chart."""
    amounts, chances = forecast.final_balances.tolist(), forecast.final_chances.tolist()
    target, floor = balance + goal, balance - max_loss
    groups: dict = {GOAL: [], LOSS_LIMIT: [], MISSES: []}
    for amount, chance in zip(amounts, chances):
        ending = GOAL if amount >= target else LOSS_LIMIT if amount - base_unit < floor else MISSES
        groups[ending].append((amount, chance))
    bars = []
    for ending, group in groups.items():
        size = -(-len(group) // per_ending) if group else 1
        for first in range(0, len(group), size):
            run = group[first : first + size]
            share = round(sum(chance for _, chance in run) * CHANCE_SCALE)
            if share > 0:
                lowest, highest = run[0][0], run[-1][0]
                bars.append([ending, share, lowest] + ([highest] if highest != lowest else []))
    return bars


def point_data(point, unit, balance, goal, max_loss, per_ending: int) -> dict:
    if point.forecast is None:
        if point.not_played:
            return {"none": f"not played: the base unit is larger than the {point.not_played}"}
        return {"none": f"the exact solve was skipped: {point.skipped}"}
    forecast, endings = point.forecast, forecast_endings(point.forecast)
    return {
        "goal": show_chance(endings.goal / 100),
        "loss_limit": show_chance(endings.loss_limit / 100),
        "misses": show_chance(endings.misses / 100),
        "net": f"{forecast.expected_net:+,.2f}",
        "spins": f"{forecast.expected_spins:,.1f}",
        "ceiling": f"{100 * point.ceiling(goal, max_loss):.2f}%",
        "expected": round(forecast.expected_final_balance, 2),
        "bars": final_bars(forecast, unit, balance, goal, max_loss, per_ending),
    }


def grid_data(grid, balance) -> dict:
    """The grid as the page's script reads it: one entry per goal, loss limit and base unit, in
    that order of nesting."""
    points, per_ending = [], bars_per_ending(len(grid.points))
    for g, goal in enumerate(grid.goals):
        for m, loss in enumerate(grid.losses):
            for u, unit in enumerate(grid.units):
                points.append(point_data(grid.point(g, m, u), unit, balance, goal, loss, per_ending))
    best = [
        show_chance(grid.best[g, m]) if (g, m) in grid.best else None
        for g in range(len(grid.goals))
        for m in range(len(grid.losses))
    ]
    return {
        "goals": [[goal, show_amount(goal, grouped=True)] for goal in grid.goals],
        "losses": [[loss, show_amount(loss, grouped=True)] for loss in grid.losses],
        "units": [[unit, show_amount(unit, grouped=True)] for unit in grid.units],
        "at": list(grid.at),
        "points": points,
        "best": best,
        "best_missing": grid.best_skipped,
    }


def coverage_lines(grid, currency: str) -> list[str]:
    """What the grid covers and what lies outside it, said on the page."""

    def span(amounts) -> str:
        return f"{show_amount(amounts[0], grouped=True)} to {show_amount(amounts[-1], grouped=True)}"

    solved = len(grid.best)
    lines = [
        f"The controls move over {grid.pairs * len(grid.units):,} exact solves worked out with the plan: "
        f"goals {span(grid.goals)}, loss limits {span(grid.losses)} {currency} (at most the balance), "
        f"base units {', '.join(show_amount(unit, grouped=True) for unit in grid.units)} "
        "(the plan's candidates and the verdict's amount).",
        "Outside it: any other balance, goal, loss limit or base unit (every whole-cent base unit is "
        "in plan --sweep); run plan again with those amounts.",
    ]
    if grid.half_back:
        lines.append(
            "At this table a zero at the first step hands half a stake back: every figure of the controls "
            "is the live chase's, as your chases at this table play (the table above also shows the simulated chase's)."
        )
    if grid.stake_unit is not None:
        lines.append(
            f"The best any play could do (bets in whole multiples of {show_amount(grid.stake_unit, grouped=True)}) "
            f"is solved for {solved:,} of the {grid.pairs:,} pairs of goal and loss limit"
            + (f"; elsewhere it is not: {grid.best_skipped}." if solved < grid.pairs and grid.best_skipped else ".")
        )
    elif grid.best_skipped:
        lines.append(f"The best any play could do is not shown: {grid.best_skipped}.")
    return lines


def plan_page(*, heading: str, plan_lines: list[str], grid, document: dict) -> bytes:
    """The page of a plan: `plan_lines` are its verdict and table as printed, `document` its JSON."""
    currency, balance = document["currency"], document["balance"]
    estimates = {}
    for candidate in document["candidates"]:
        if candidate["played"] and candidate["base_unit"] in grid.units:
            low, high = candidate["interval"]
            estimates[grid.units.index(candidate["base_unit"])] = [candidate["estimate"], low, high]
    data = {
        "currency": currency,
        "balance": balance,
        "estimates": estimates,
        "runs_per_estimate": document["runs_per_estimate"],
        **grid_data(grid, balance),
    }
    title = f"Velmora plan {document['plan']:04d}" if document.get("plan") else "Velmora plan"
    body = f"""
<h1>{title}</h1>
<p class="heading">{html.escape(heading)}</p>
{text_block(plan_lines, "plan-lines")}
<h2>Move the goal, the loss limit and the base unit</h2>
<form id="controls" onsubmit="return false">
<label>Goal <input type="range" id="goal" min="0" max="{len(grid.goals) - 1}" step="1"> <output id="goal-shown"></output></label>
<label>Loss limit <input type="range" id="loss" min="0" max="{len(grid.losses) - 1}" step="1"> <output id="loss-shown"></output></label>
<label>Base unit <select id="unit">{"".join(f'<option value="{u}">{show_amount(unit, grouped=True)}</option>' for u, unit in enumerate(grid.units))}</select></label>
<button type="button" id="back">Back to the plan's amounts</button>
</form>
<p id="amounts"></p>
<table id="figures"><tbody>
<tr><th>reaches the goal</th><td id="chance-goal"></td></tr>
<tr><th>stops at the loss limit</th><td id="chance-loss-limit"></td></tr>
<tr><th>stops after 36 misses in a row</th><td id="chance-misses"></td></tr>
<tr><th>expected net {currency}</th><td id="expected-net"></td></tr>
<tr><th>expected spins</th><td id="expected-spins"></td></tr>
<tr><th>ceiling for that expected net</th><td id="ceiling"></td></tr>
<tr><th>the best any play could do</th><td id="best-play"></td></tr>
</tbody></table>
<p id="point-note"></p>
<h3>How a chase ends: the chance of every final balance</h3>
<svg id="final-chart" class="chart" viewBox="0 0 760 320" role="img"></svg>
<div id="final-legend" class="legend"></div>
<h3>Each base unit at this goal and loss limit</h3>
<svg id="unit-chart" class="chart" viewBox="0 0 760 280" role="img"></svg>
<div id="unit-legend" class="legend"></div>
<h3>What the controls cover</h3>
{text_block(coverage_lines(grid, currency), "coverage")}
<div id="tip" hidden></div>
"""
    return page(title, body, "plan-data", data, "plan_page.js")
