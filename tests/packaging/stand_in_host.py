"""A stand-in for the host program, as the frozen bundle test builds it: at start it imports the
installer (which patches the page in the bundle's data directory), then the strategy module, which
imports the host modules (`host_modules/`), and with the sandbox's stand-in host plays one seeded
chase and plans one base unit.

    stand_in_host.py REPORT OUT_DIR

writes what the run saw as JSON to REPORT; the chase's files go to OUT_DIR.
"""

import json
import sys

import Add_strategy_Velmora
from velmora_sandbox.runs.chase import play_chase
from velmora_sandbox.runs.plan import plan_base_unit
from velmora_sandbox.runs.settings import ChaseSettings, PlanSettings
from velmora_sandbox.table.profiles import DEFAULT_TABLE
from velmora_sandbox.table.strategy import load_velmora

SEED = 8
CHASE = {"number": 17, "base_unit": 1, "balance": 100, "goal": 10, "max_loss": 50}
PLAN = {"balance": 100, "goal": 10, "max_loss": 50, "base_units": (0.5, 1, 2, 5)}


def chase(velmora, out_dir) -> dict:
    lines = []
    settings = ChaseSettings(DEFAULT_TABLE, **CHASE, seed=SEED)
    report = play_chase(velmora, settings, out_dir=out_dir, echo=lines.append)
    record = report.host.record[1:]  # all but the date, which is the day's
    return {
        "transcript": lines,
        "verdict": report.verdict,
        "stop": report.stop.code,
        "spins": report.spins,
        "final_balance": repr(report.final_balance),
        "record": [repr(item) for item in record],
        "balance_history": report.host.saved_lists,
        "ledger_agrees": report.agrees,
        "chart_drawn": report.chart_path is not None,
    }


def plan(velmora) -> dict:
    report = plan_base_unit(velmora, PlanSettings(DEFAULT_TABLE, **PLAN, seed=SEED))
    return {
        "estimates": [[repr(c.base_unit), c.percentage] for c in report.candidates],
        "chosen": [repr(report.chosen), report.chosen_percentage],
    }


def main(report_path, out_dir) -> int:
    # As a host that does not import its own modules first: `Velmora` imports them at load,
    # from compiled code, so a bundle has them only through the wheel's PyInstaller hook.
    import Velmora

    velmora = load_velmora()
    assert velmora is Velmora
    report = {
        "frozen": bool(getattr(sys, "frozen", False)),
        "data_directory": getattr(sys, "_MEIPASS", None),
        "installer": {
            "file": Add_strategy_Velmora.__file__,
            "base_path": Add_strategy_Velmora.base_path,
            "pages": [Add_strategy_Velmora.file_path_html, Add_strategy_Velmora.file_path_js],
        },
        "strategy_file": velmora.__file__,
        "host_module_files": [sys.modules[name].__file__ for name in ("Kestrine", "Stavorn")],
        "chase": chase(velmora, out_dir),
        "plan": plan(velmora),
    }
    with open(report_path, "w", encoding="utf-8") as file:
        json.dump(report, file, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
