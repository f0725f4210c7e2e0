"""The sandbox's shape: its imports run one way without a cycle, the facts it shares with the
strategy module are the module's, and a command imports the heavy libraries only where it uses
them."""

import ast
import inspect
import re
import subprocess
import sys
from dataclasses import fields
from pathlib import Path

import pytest
from recording_host import KESTRINE_OPERATIONS

import velmora_sandbox
from velmora_sandbox.table.host import HOST_OPERATIONS, SandboxHost
from velmora_sandbox.table.mail import ResultNews

PACKAGE = Path(velmora_sandbox.__file__).parent
HOST_API = Path(__file__).resolve().parents[2] / "host_api"

# Each layer imports only from layers ranked below it (and within itself): the command line from
# the runs and the charts, the runs from the pages, the charts, the exact solver and the table, the
# pages (which lay out what the runs worked out) from the exact solver's types, and all of them
# from the files, the rules and money.
RANKS = {
    "__main__": 6,
    "cli": 5,
    "runs": 4,
    "pages": 3,
    "charts": 2,
    "exact": 1,
    "table": 1,
    "files": 0,
    "rules": 0,
    "money": 0,
}


def module_names() -> dict:
    names = {}
    for path in PACKAGE.rglob("*.py"):
        parts = list(path.relative_to(PACKAGE).with_suffix("").parts)
        if parts[-1] == "__init__":
            parts.pop()
        names[".".join(["velmora_sandbox", *parts])] = path
    return names


def imports_of(name: str, path: Path, known) -> set:
    """The sandbox modules that `name` imports anywhere in it, inside functions too."""
    package = name if path.name == "__init__.py" else name.rpartition(".")[0]
    found = set()
    for node in ast.walk(ast.parse(path.read_text(encoding="utf-8"))):
        if isinstance(node, ast.Import):
            targets = [alias.name for alias in node.names]
        elif isinstance(node, ast.ImportFrom):
            base = package.split(".")
            base = base[: len(base) - node.level + 1] if node.level else []
            base = ".".join(base + ([node.module] if node.module else []))
            targets = [f"{base}.{alias.name}" if f"{base}.{alias.name}" in known else base for alias in node.names]
        else:
            continue
        found |= {target for target in targets if target in known}
    return found - {name}


def import_graph() -> dict:
    known = module_names()
    return {name: imports_of(name, path, known) for name, path in known.items()}


def layer(name: str) -> str | None:
    parts = name.split(".")
    return parts[1] if len(parts) > 1 else None


def test_the_layers_are_the_packages_and_modules_there_are():
    assert {layer(name) for name in import_graph()} - {None} == set(RANKS)


def test_no_module_imports_itself_round_a_cycle():
    graph = import_graph()
    done, path = set(), []

    def visit(name):
        if name in path:
            cycle = path[path.index(name) :] + [name]
            pytest.fail("import cycle: " + " -> ".join(cycle))
        if name in done:
            return
        path.append(name)
        for target in sorted(graph[name]):
            visit(target)
        path.pop()
        done.add(name)

    for name in sorted(graph):
        visit(name)


def test_imports_run_down_the_layers_only():
    upward = [
        f"{name} imports {target}"
        for name, targets in import_graph().items()
        for target in targets
        if layer(name) != layer(target) and not RANKS[layer(name)] > RANKS[layer(target)]
    ]
    assert upward == []


def test_every_module_of_the_package_is_reached_from_the_command_line():
    """The package ships only what a command runs: the reference solvers live with the tests."""
    graph = import_graph()
    # The parser imports each command's module by name once the command is chosen.
    named = re.findall(r'_command\("(\w+)"\)', (PACKAGE / "cli" / "parser.py").read_text(encoding="utf-8"))
    graph["velmora_sandbox.cli.parser"] |= {f"velmora_sandbox.cli.{name}" for name in named}
    reached, waiting = set(), ["velmora_sandbox.__main__", "velmora_sandbox.cli.main"]
    while waiting:
        name = waiting.pop()
        if name in reached:
            continue
        reached.add(name)
        parts = name.split(".")
        # Importing a module imports every package above it.
        waiting += [".".join(parts[:end]) for end in range(1, len(parts))]
        waiting += graph[name]
    # The documents' schemas are there for whoever reads the files, not for a command.
    assert sorted(set(graph) - reached) == ["velmora_sandbox.files.schemas"]


def module_operations() -> list:
    """The Kestrine operations as the strategy module declares and calls them."""
    declared = re.findall(r"^\w+ (\w+)\(Borrowed module\b", (HOST_API / "kestrine.hpp").read_text(), re.M)
    called = re.findall(
        r'(?:kestrine\(module, |call_host_with_keyword\(module, "Kestrine", )"(\w+)"',
        (HOST_API / "kestrine.cpp").read_text(),
    )
    assert sorted(declared) == sorted(called)
    return declared


def test_the_sandbox_host_answers_the_operations_the_module_calls():
    assert sorted(HOST_OPERATIONS) == sorted(module_operations()) == sorted(KESTRINE_OPERATIONS)
    assert all(callable(getattr(SandboxHost, name)) for name in HOST_OPERATIONS)


def mail_arguments(operation: str) -> list:
    header = (HOST_API / "kestrine.hpp").read_text()
    found = re.search(rf"^// {operation}\(([^)]*)\)", header.replace("\n//           ", " "), re.M)
    return [word.strip().partition("=")[0] for word in found.group(1).split(",")]


def test_mail_arguments_are_in_the_order_the_module_passes_them():
    assert [field.name for field in fields(ResultNews)] == mail_arguments("send_email")
    special = list(inspect.signature(SandboxHost.send_special_email).parameters)[1:]
    assert special == mail_arguments("send_special_email")


HEAVY = ("numpy", "scipy", "matplotlib", "tqdm")
CHASE = ["play", "--number", "17", "--base-unit", "1", "--balance", "100", "--goal", "10", "--max-loss", "50"]


def imported(argv) -> set:
    """The top-level modules that `python -m velmora_sandbox ARGV` imports."""
    done = subprocess.run(
        [sys.executable, "-X", "importtime", "-m", "velmora_sandbox", *argv],
        capture_output=True,
        text=True,
        timeout=120,
    )
    assert done.returncode == 0, done.stderr[-2000:]
    return {
        line.rpartition("|")[2].strip()
        for line in done.stderr.splitlines()
        if line.startswith("import time:") and "|" in line
    }


@pytest.mark.parametrize("argv", [["--help"], ["--version"], ["play", "--help"], ["plan", "--help"]])
def test_help_and_version_import_no_heavy_library(argv):
    assert sorted(name for name in imported(argv) if name.split(".")[0] in HEAVY) == []


def test_a_chase_imports_neither_scipy_nor_the_exact_solver(tmp_path):
    modules = imported([*CHASE, "--seed", "8", "--out", str(tmp_path)])
    assert "matplotlib" in modules  # the chase's chart
    assert sorted(name for name in modules if name.split(".")[0] in ("scipy", "tqdm")) == []
    assert sorted(name for name in modules if name.startswith("velmora_sandbox.exact")) == []


def test_a_plan_imports_the_cores_of_scipy_it_uses_but_not_their_packages(tmp_path):
    argv = ["plan", "--balance", "100", "--goal", "10", "--max-loss", "50", "--base-units", "1", "--seed", "3"]
    modules = imported([*argv, "--out", str(tmp_path)])
    assert {"velmora_sandbox.exact.unit_balances", "velmora_sandbox.exact.sparse_factor"} <= modules
    packages = ("scipy.signal", "scipy.stats", "scipy.sparse")
    assert sorted(name for name in modules if name.startswith(packages)) == []


@pytest.mark.parametrize("reset", [[], ["--reset"]])
def test_a_series_imports_neither_scipy_stats_nor_scipy_signal(tmp_path, reset):
    modules = imported([*CHASE, "--chases", "3", *reset, "--seed", "8", "--out", str(tmp_path)])
    assert "velmora_sandbox.exact.series" in modules
    assert sorted(name for name in modules if name.startswith(("scipy.signal", "scipy.stats"))) == []
