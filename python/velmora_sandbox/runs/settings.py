"""What a player chose for one chase: enough to play it again, spin for spin."""

import shlex
from dataclasses import dataclass

from ..money import show_amount
from ..table.profiles import TableProfile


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
