"""Why a chase ended, told from its final state the way the strategy's own loop tests it.

The strategy plays a pass while one more stake keeps the balance at or above the loss limit, the
balance is below the goal and the stake is within the table's straight-up maximum; 36 misses in
a row end it at once. The first of these tests that fails is the reason the chase stopped.
"""

from dataclasses import dataclass

from ..money import show_amount
from ..rules import GOAL, LADDER_OUT, LOSS_LIMIT, NO_BET, TABLE_MAXIMUM
from ..rules import STEPS as LADDER_LENGTH

# A few words for a chart's title.
SHORT = {
    GOAL: "goal reached",
    LOSS_LIMIT: "loss limit reached",
    TABLE_MAXIMUM: "straight-up maximum reached",
    LADDER_OUT: "36 misses in a row",
    NO_BET: "no bet placed",
}


@dataclass(frozen=True)
class Stop:
    code: str
    explanation: str

    @property
    def short(self) -> str:
        return SHORT.get(self.code, self.code)


def why_it_stopped(
    *, spins: int, misses_in_a_row: int, initial, final, goal, max_loss, base_unit, straight_up_max
) -> Stop:
    """`initial`, `goal` and `max_loss` as the strategy rounded them; `final` its last balance."""
    stake = round(base_unit, 2)
    floor, target = initial - max_loss, initial + goal
    room = f"one more stake of {show_amount(stake, grouped=True)} would take the balance below the loss limit of {show_amount(floor, grouped=True)}"
    above_maximum = f"a stake of {show_amount(stake, grouped=True)} is above the table's straight-up maximum of {show_amount(straight_up_max, grouped=True)}"
    if spins == 0:
        reasons = []
        if not initial - stake >= floor:
            reasons.append(
                f"a max loss of {show_amount(max_loss, grouped=True)} leaves no room for one stake of {show_amount(stake, grouped=True)}"
            )
        if not initial < target:
            reasons.append(f"a goal of {show_amount(goal, grouped=True)} is reached before the first spin")
        if not stake <= straight_up_max:
            reasons.append(above_maximum)
        return Stop(NO_BET, "no bet placed: " + ("; ".join(reasons) or "the table never opened"))
    if misses_in_a_row >= LADDER_LENGTH:
        return Stop(
            LADDER_OUT,
            f"{LADDER_LENGTH} misses in a row: the lucky number missed every rung of the ladder, down to straight up",
        )
    if not final - stake >= floor:
        return Stop(LOSS_LIMIT, f"loss limit reached: {room}")
    if not final < target:
        return Stop(
            GOAL,
            f"goal reached: the balance {show_amount(final, grouped=True)} is at least {show_amount(initial, grouped=True)} + {show_amount(goal, grouped=True)}",
        )
    if not stake <= straight_up_max:
        return Stop(TABLE_MAXIMUM, f"the table's straight-up maximum reached: {above_maximum}")
    return Stop("unknown", "the strategy returned while its limits still allowed another stake")
