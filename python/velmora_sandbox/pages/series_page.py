"""A series' page: the bankroll after every chase inside the exact central 95% band of the series,
with the figures of any chase under the pointer, and the lines `play --chases` prints."""

import html

from ..money import show_amount
from .html import page, text_block

# The most chases the path draws one by one; a longer series draws every k-th chase and the last,
# so that the page keeps within its size at any length (the band has about 200 points anyway).
MOST_PATH_POINTS = 5_000


def path_points(bankroll: list) -> list[list]:
    """[chases played, bankroll] of each point the path draws: every chase of a short series."""
    last = len(bankroll) - 1
    stride = max(1, -(-last // MOST_PATH_POINTS))
    chosen = list(range(0, last + 1, stride))
    if chosen[-1] != last:
        chosen.append(last)
    return [[index, round(bankroll[index], 2)] for index in chosen]


def series_page(*, number: int, lines: list[str], bankroll: list, verdicts: list, bands: list, document: dict) -> bytes:
    """`bankroll`: the balance before the first chase and after each; `verdicts`: each chase's;
    `bands`: [chases, low, high, expected] of the exact forecast; `document`: the series' JSON."""
    last = len(bankroll) - 1
    # The band up to its first point at or past the last chase played, so that it reaches the end
    # of the path when the series stopped between two of its points.
    beyond = min((band[0] for band in bands if band[0] >= last), default=last)
    points = path_points(bankroll)
    data = {
        "currency": document["currency"],
        "balance": document["balance"],
        "max_loss": document["max_loss"],
        "reset": document["reset"],
        "chases": document["chases"],
        "path": points,
        "verdicts": [verdicts[index - 1] if index else None for index, _ in points],
        "bands": [
            [int(band[0]), round(band[1], 2), round(band[2], 2), round(band[3], 2)]
            for band in bands
            if band[0] <= beyond
        ],
        "stride": points[1][0] - points[0][0] if len(points) > 1 else 1,
    }
    title = f"Velmora series {number:04d}"
    starts = "each from the same balance" if document["reset"] else "each from the balance the last one left"
    body = f"""
<h1>{title}</h1>
<p class="heading">{html.escape(f"{document['chases']:,} chases of base unit {show_amount(document['base_unit'], grouped=True)}, balance {show_amount(document['balance'], grouped=True)}, goal {show_amount(document['goal'], grouped=True)}, max loss {show_amount(document['max_loss'], grouped=True)} {document['currency']}, {starts}, at {document['table']}")}</p>
{text_block(lines, "series-lines")}
<h3>The bankroll inside the exact central 95% band of the series</h3>
<svg id="series-chart" class="chart" viewBox="0 0 760 360" role="img"></svg>
<div id="series-legend" class="legend"></div>
<p id="series-shown"></p>
<p class="heading" id="path-note"></p>
<div id="tip" hidden></div>
"""
    return page(title, body, "series-data", data, "series_page.js")
