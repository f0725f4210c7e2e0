"""The shipped stubs as a host's type checker meets them: mypy, finding them in this environment as
any installed package's, passes the host-side example and flags the misuses below."""

import re
import subprocess
import sys
from pathlib import Path

import pytest

EXAMPLE = Path(__file__).with_name("host_side_example.py")

MISUSES = {
    "percentage is a float": (
        "import Velmora\nshown: str = Velmora.Velmora_Percentage(1, 100, 10, 50, True)\n",
        'Incompatible types in assignment (expression has type "float", variable has type "str")',
    ),
    "quiet is required": (
        "import Velmora\nVelmora.Velmora_Percentage(1, 100, 10, 50)\n",
        'Missing positional argument "quiet" in call to "Velmora_Percentage"',
    ),
    "amounts are numbers": (
        "import Velmora\nVelmora.Velmora_Simulator(1, 100, 10, '50')\n",
        'Argument 4 to "Velmora_Simulator" has incompatible type "str"; expected "SupportsRound[Any]"',
    ),
    "an amount is never None": (
        "import Velmora\nVelmora.Velmora_Percentage(None, 100, 10, 50, True)\n",
        'Argument 1 to "Velmora_Percentage" has incompatible type "None"; expected "SupportsRound[Any]"',
    ),
    "the lucky number is an int": (
        "import Velmora\nVelmora.Velmora_Strategy('c', 't', 'EUR', 1, 100, 10, 50, 17.0, 'a@b', 'v', 1)\n",
        'Argument 8 to "Velmora_Strategy" has incompatible type "float"; expected "int"',
    ),
    "the simulator may answer None": (
        "import Velmora\nVelmora.Velmora_Simulator(1, 100, 10, 50).upper()\n",
        'Item "None" of "Literal[\'yes\', \'no\'] | None" has no attribute "upper"',
    ),
    "the search gives a pair": (
        "import Velmora\nunit, chance, spins = Velmora.Velmora_Optimal_Base_Unit('c', 't', 'EUR', 100, 10, 50)\n",
        "Need more than 2 values to unpack (3 expected)",
    ),
    "parameter names are the module's": (
        "import Velmora\nVelmora.Velmora_Strategy('c', 't', 'EUR', 1, 100, 10, 50, 17, 'a@b', 'v', live_stats=False)\n",
        'Unexpected keyword argument "live_stats" for "Velmora_Strategy"; did you mean "liveStats"?',
    ),
    "the inserted code is a str": (
        "import Add_strategy_Velmora\nAdd_strategy_Velmora.add_code_after_line('index.html', 3, 'x')\n",
        'Argument 2 to "add_code_after_line" has incompatible type "int"; expected "str"',
    ),
}


@pytest.fixture(scope="module")
def mypy_report(tmp_path_factory):
    """One mypy run over the example and one file per misuse: {file name: [errors]}."""
    folder = tmp_path_factory.mktemp("host-side")
    files = [EXAMPLE]
    for number, (code, _) in enumerate(MISUSES.values()):
        files.append(folder / f"misuse_{number}.py")
        files[-1].write_text(code)
    completed = subprocess.run(
        [
            sys.executable,
            "-m",
            "mypy",
            "--strict",
            "--no-error-summary",
            "--hide-error-context",
            f"--cache-dir={folder / 'cache'}",
            *map(str, files),
        ],
        cwd=folder,
        capture_output=True,
        text=True,
        timeout=300,
    )
    assert completed.stderr == ""
    report = {file.name: [] for file in files}
    for line in completed.stdout.splitlines():
        match = re.fullmatch(r"(?:.*/)?([^/:]+\.py):\d+: (\w+): (.*?)(?:  \[[\w-]+\])?", line)
        assert match, line
        if match.group(2) != "note":
            report[match.group(1)].append(f"{match.group(2)}: {match.group(3)}")
    return report


def test_host_side_example_passes_strict_checking(mypy_report):
    assert mypy_report[EXAMPLE.name] == []


@pytest.mark.parametrize("number, expected", [(n, m) for n, (_, m) in enumerate(MISUSES.values())], ids=MISUSES.keys())
def test_misuse_is_flagged(mypy_report, number, expected):
    assert mypy_report[f"misuse_{number}.py"] == [f"error: {expected}"]
