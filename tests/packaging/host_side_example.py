"""Host-side code as a host writes it against the installed modules, checked by mypy."""
import Add_strategy_Velmora  # noqa: F401  (the import itself patches the page)
import Velmora


def plan(casino: str, table: str, currency: str, balance: float) -> str:
    base_unit, percentage = Velmora.Velmora_Optimal_Base_Unit(casino, table, currency, balance, 10, 50)
    chance: float = Velmora.Velmora_Percentage(base_unit, balance, goal=10, max_loss=50, quiet=True)
    outcome = Velmora.Velmora_Simulator(base_unit, balance, 10, 50)
    verdict = outcome.upper() if outcome is not None else "undecided"
    return f"{base_unit}: {percentage:.2f}% (again {chance:.2f}%), one chase: {verdict}"


def play(casino: str, table: str, currency: str, to_addr: str, version: str) -> None:
    Velmora.Velmora_Strategy(
        casino, table, currency, 1, 100, 10, 50, number=17, to_addr=to_addr, version=version, liveStats=False
    )


def page_directory() -> str:
    Add_strategy_Velmora.add_code_after_line(Add_strategy_Velmora.file_path_js, "\nextra();\n", "toggleVelmoraOptions();")
    return Add_strategy_Velmora.base_path
