"""The best play as a playbook a player can follow at a table: for every balance the play can reach
from the start, the one bet to put down there.

The solver's play names a bet for every balance between the loss limit and the goal; from the
start only some of them are ever reached (69 of 600 for the README's amounts), and those are the
playbook. Each row says where a win, a miss and, at a half-back table, a zero on even money lead.
"""

from dataclasses import dataclass

from ..exact.best_play import BET_KINDS, Play
from ..money import show_cents


@dataclass(frozen=True)
class Page:
    balance: int  # cents
    bet: str | None  # the bet kind; None where the play stops (nothing left to stake)
    stake: int  # cents
    after_win: int | None = None  # cents, the balance a win leads to
    after_miss: int | None = None
    after_zero: int | None = None  # at a half-back table, an even-money stake's zero


def playbook(play: Play, balance) -> list[Page]:
    """The pages of `play` (a best or bold play of `exact.best_play`) from `balance`, the start,
    lowest balance first."""
    points, policy = play.points, play.policy
    start_cents = round(round(balance, 2) * 100)

    def cents(point: int) -> int:
        return start_cents + (point - points.start) * points.point

    reached, waiting = {points.start}, [points.start]
    pages = []
    while waiting:
        at = waiting.pop()
        if at >= points.target:
            continue
        kind = int(policy.kinds[at]) if at < policy.kinds.size else -1
        if kind < 0:
            pages.append(Page(cents(at), None, 0))
            continue
        stake = int(policy.stakes[at])
        landings = [at + int(moved) for _, moved in points.moves(BET_KINDS[kind], stake)]
        for landing in landings:
            if landing not in reached and landing < points.target:
                reached.add(landing)
                waiting.append(landing)
        # The outcomes are the win, then (at a half-back table, on even money) the zero, then the miss.
        win, *zero, miss = (cents(landing) for landing in landings)
        pages.append(Page(cents(at), BET_KINDS[kind].name, stake * points.unit, win, miss, zero[0] if zero else None))
    return sorted(pages, key=lambda page: page.balance)


PLAYBOOK_COLUMNS = ("balance", "bet", "stake", "after_a_win", "after_a_miss", "after_a_zero")


def playbook_rows(pages: list[Page], amount) -> list[list]:
    """A row a page, its amounts as `amount(cents)` gives them (text for CSV, numbers for JSON)."""

    def shown(cents):
        return None if cents is None else amount(cents)

    return [
        [amount(p.balance), p.bet, amount(p.stake), shown(p.after_win), shown(p.after_miss), shown(p.after_zero)]
        for p in pages
    ]


def playbook_lines(pages: list[Page], balance, columns: int = 3) -> list[str]:
    """The playbook in a few lines: every balance and its bet, in columns."""
    start = round(round(balance, 2) * 100)
    cells = []
    for page in pages:
        mark = "*" if page.balance == start else " "
        bet = "stop" if page.bet is None else f"{page.bet} {show_cents(page.stake, grouped=True)}"
        cells.append(f"{mark}{show_cents(page.balance, grouped=True):>10}  {bet:<24}")
    rows = -(-len(cells) // columns)
    return [
        "".join(cells[row + rows * column] for column in range(columns) if row + rows * column < len(cells)).rstrip()
        for row in range(rows)
    ]
