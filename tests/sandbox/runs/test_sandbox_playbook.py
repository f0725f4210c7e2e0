"""The best play as a playbook: followed bet by bet on the sandbox's wheel, it reaches the goal at
the rate the solver gives it."""

import pytest

from velmora_sandbox.exact import wilson_interval
from velmora_sandbox.exact.best_play import best_play
from velmora_sandbox.runs.playbook import playbook
from velmora_sandbox.table.wheel import Wheel

# One spot of each kind: the numbers a bet of that kind covers (which ones does not matter).
SPOTS = {
    "even money": set(range(1, 19)),
    "dozen or column": set(range(1, 13)),
    "six-line": set(range(1, 7)),
    "corner": {1, 2, 4, 5},
    "street": {1, 2, 3},
    "split": {1, 2},
    "straight up": {1},
}


def follow(pages, start: int, target: int, wheel: Wheel, half_back: bool) -> bool:
    """Plays the playbook from `start` (cents) on `wheel` until the goal or a page that stops."""
    by_balance = {page.balance: page for page in pages}
    balance = start
    while balance < target:
        page = by_balance[balance]  # a playbook has a page for every balance it reaches
        if page.bet is None:
            return False
        pocket = wheel.spin()
        covered = SPOTS[page.bet]
        if pocket in covered:
            balance += page.stake * 36 // len(covered) - page.stake
        elif pocket == 0 and half_back and page.bet == "even money":
            balance -= page.stake // 2
        else:
            balance -= page.stake
    return True


@pytest.mark.parametrize(
    "balance, goal, max_loss, unit, half_back",
    [(100, 10, 50, 0.1, False), (20, 15, 20, 1, False), (100, 10, 50, 0.2, True)],
    ids=["README", "small", "half-back"],
)
def test_the_playbook_followed_on_the_wheel_reaches_the_goal_at_its_exact_rate(
    balance, goal, max_loss, unit, half_back
):
    play = best_play(balance, goal, max_loss, stake_unit=unit, half_back=half_back, table_max={"straight up": 200})
    pages = playbook(play, balance)
    wheel, tries = Wheel(seed=11), 20_000
    goals = sum(follow(pages, balance * 100, (balance + goal) * 100, wheel, half_back) for _ in range(tries))
    low, high = wilson_interval(goals / tries, tries, z=3.89)  # a 99.99% interval: a fault, not luck
    assert low <= play.probability <= high
