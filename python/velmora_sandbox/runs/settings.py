"""What a player chose for one chase: enough to play it again, spin for spin."""

import shlex
from dataclasses import dataclass

from ..money import show_amount
from ..table.profiles import TableProfile, stake_refusal


@dataclass(frozen=True)
class ChaseSettings:
    profile: TableProfile
    number: int
    base_unit: object
    balance: object
    goal: object
    max_loss: object
    seed: int
    live_stats: bool = False
    light_checks: int = 0

    def replay_command(self) -> str:
        words = [
            "velmora-sandbox",
            "play",
            "--number",
            str(self.number),
            "--base-unit",
            show_amount(self.base_unit),
            "--balance",
            show_amount(self.balance),
            "--goal",
            show_amount(self.goal),
            "--max-loss",
            show_amount(self.max_loss),
            "--table",
            self.profile.table,
            "--seed",
            str(self.seed),
        ]
        if self.live_stats:
            words.append("--live-stats")
        if self.light_checks:
            words += ["--light-checks", str(self.light_checks)]
        return shlex.join(words)

    def as_dict(self) -> dict:
        return {
            "table": self.profile.table,
            "casino": self.profile.casino,
            "currency": self.profile.currency,
            "lucky_number": self.number,
            "base_unit": self.base_unit,
            "balance": self.balance,
            "goal": self.goal,
            "max_loss": self.max_loss,
            "seed": self.seed,
            "live_stats": self.live_stats,
            "light_checks": self.light_checks,
        }

    def heading(self) -> str:
        return (
            f"Velmora at {self.profile.table}: lucky number {self.number}, "
            f"base unit {show_amount(self.base_unit)} {self.profile.currency}, seed {self.seed}"
        )


@dataclass(frozen=True)
class PlanSettings:
    """What a player asked a plan for."""

    profile: TableProfile
    balance: object
    goal: object
    max_loss: object
    base_units: tuple  # the candidates: the player's, or the table's
    seed: int
    stake_unit: object = None  # the best play's, when the player chose it
    sweep_shown: bool = False  # the player asked to see every whole-cent base unit
    risk_level: float = 0.95  # the value at risk's and the expected shortfall's, 0 to 1


class ReadsSettings:
    """A report's amounts, read from the `settings` it was made with."""

    settings: "ChaseSettings | PlanSettings | CompareSettings"

    profile = property(lambda self: self.settings.profile)
    balance = property(lambda self: self.settings.balance)
    goal = property(lambda self: self.settings.goal)
    max_loss = property(lambda self: self.settings.max_loss)
    seed = property(lambda self: self.settings.seed)


@dataclass(frozen=True)
class CompareSettings:
    """What a player asked a comparison of systems for."""

    profile: TableProfile
    balance: object
    goal: object
    max_loss: object
    unit: object  # every system's stake unit, and Velmora's base unit
    systems: tuple  # the keys of the systems compared, in the order asked
    martingale_bets: int = 10  # the most bets in one run of doublings
    paroli_wins: int = 3
    line: tuple = (1, 2, 3)  # Labouchère's starting line, in units
    flat_kind: str = "even money"
    stake_unit: object = None  # the best play's, when the player chose it
    system_file: object = None  # the player's own system, a path


# What a chase or a plan may be asked for, decided in one place for every command.


def amounts_refusal(balance, max_loss) -> str | None:
    """Why no chase can be asked for with these amounts, or None."""
    if max_loss > balance:
        return (
            f"argument --max-loss: {show_amount(max_loss, grouped=True)} is more than the balance of "
            f"{show_amount(balance, grouped=True)}; the table takes no chips the player does not have"
        )
    return None


def chase_refusal(profile: TableProfile, base_unit, balance, max_loss) -> str | None:
    """Why a chase with these amounts would be meaningless at this table, or None."""
    if profile.double_zero:
        # The module settles a spin by the pocket number the host reads it (0 to 36 on the wheel
        # it was written for); 00 has no number there, and a stand-in would be the sandbox's
        # invention, not the host's.
        return (
            f"argument --table: {profile.table!r} has a double-zero wheel, and the strategy module reads "
            "a pocket as a number from 0 to 36, with none for 00, so its live chase cannot be played "
            f"there faithfully; compare --table {profile.table!r} solves the chase there exactly"
        )
    refused = stake_refusal(profile, base_unit)
    if refused is not None and not refused.above_maximum:
        return f"argument --base-unit: at table {profile.table!r} {refused.chips}"
    if refused is not None:
        return (
            f"argument --base-unit: {show_amount(base_unit, grouped=True)} is above the straight-up maximum "
            f"of {show_amount(profile.straight_up_max, grouped=True)} at table {profile.table!r}, so the "
            "strategy would place no bet"
        )
    return amounts_refusal(balance, max_loss)
