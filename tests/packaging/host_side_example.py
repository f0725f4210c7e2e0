"""Host-side code as a host writes it against the installed modules, checked by mypy."""

from decimal import Decimal
from fractions import Fraction
from pathlib import Path

import Add_strategy_Velmora  # its import patches the page
import Velmora


def plan(casino: str, table: str, currency: str, balance: float) -> str:
    base_unit, percentage = Velmora.Velmora_Optimal_Base_Unit(casino, table, currency, balance, 10, 50)
    chance: float = Velmora.Velmora_Percentage(base_unit, balance, goal=10, max_loss=50, quiet=True)
    outcome = Velmora.Velmora_Simulator(base_unit, balance, 10, 50)
    verdict = outcome.upper() if outcome is not None else "undecided"
    return f"{base_unit}: {percentage:.2f}% (again {chance:.2f}%), one chase: {verdict}"


def plan_in_exact_amounts(balance: Decimal) -> float:
    # Any number the module can round and add, and a flag the module only judges by truth.
    by_decimal = Velmora.Velmora_Percentage(Decimal("0.5"), balance, Decimal(10), Decimal(50), quiet=1)
    return by_decimal + Velmora.Velmora_Percentage(Fraction(1, 2), 100, 10, 50, None)


def play(casino: str, table: str, currency: str, to_addr: str, version: str) -> None:
    Velmora.Velmora_Strategy(
        casino, table, currency, 1, 100, 10, 50, number=17, to_addr=to_addr, version=version, liveStats=False
    )
    Velmora.Velmora_Strategy(casino, table, currency, Decimal("0.1"), 100, 10, 50, 17, to_addr, version, 0)


def patch_again(page: Path) -> None:
    Add_strategy_Velmora.add_code_after_line(
        page / "scripts.js", Add_strategy_Velmora.code2, "toggleDellomirOptions();"
    )


def page_directory() -> Path:
    return Path(Add_strategy_Velmora.base_path)
