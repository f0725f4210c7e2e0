"""What a plan's or a series' page is made from: the lines the command prints and the exact
answers of the runs, handed to the page layer, which only lays them out."""

from ..pages.plan_page import plan_page
from ..pages.series_page import series_page
from .plan import choice_lines, heading, table_lines
from .plan_grid import plan_grid
from .series import series_lines
from .verdict import verdict_lines


def plan_page_bytes(report, document: dict) -> bytes:
    """The page of `report`, a `runs.plan.PlanReport`, whose JSON is `document`."""
    lines = [*verdict_lines(report.verdict, report), *table_lines(report), *choice_lines(report)]
    return plan_page(heading=heading(report.settings), plan_lines=lines, grid=plan_grid(report), document=document)


def series_page_bytes(report, document: dict, number: int) -> bytes:
    """The page of `report`, a `runs.series.SeriesReport` with its exact forecast, whose JSON is
    `document`."""
    return series_page(
        number=number,
        lines=series_lines(report),
        bankroll=[float(held) for held in report.bankroll()],
        verdicts=[chase.verdict for chase in report.played],
        bands=[list(band) for band in report.exact.bands],
        document=document,
    )
