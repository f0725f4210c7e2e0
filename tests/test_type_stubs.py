"""The installed type stubs against the modules they describe: the same names, and for every
function the parameters that the module's own argument binder accepts."""

import ast
import importlib.util
from pathlib import Path

import pytest

import Velmora

MODULES = ["Velmora", "Add_strategy_Velmora"]


def installed_stub(module: str) -> Path:
    return Path(importlib.util.find_spec(module).origin).with_name(f"{module}.pyi")


def stub_surface(module: str):
    """The names a stub declares for its module, and each function's parameter names."""
    names, functions = set(), {}
    for node in ast.parse(installed_stub(module).read_text()).body:
        if isinstance(node, ast.FunctionDef):
            names.add(node.name)
            arguments = node.args
            assert not (arguments.posonlyargs or arguments.kwonlyargs or arguments.vararg or arguments.kwarg)
            assert not arguments.defaults, node.name
            functions[node.name] = [argument.arg for argument in arguments.args]
        elif isinstance(node, ast.AnnAssign):
            names.add(node.target.id)
        elif isinstance(node, (ast.Import, ast.ImportFrom)):
            # only `import x as x` re-exports a name from a stub
            names.update(alias.asname for alias in node.names if alias.asname == alias.name.split(".")[-1])
    return names, functions


@pytest.fixture
def runtime(installer):
    return {"Velmora": Velmora, "Add_strategy_Velmora": installer}


@pytest.mark.parametrize("module", MODULES)
def test_stub_is_installed_in_both_places(module):
    stub = installed_stub(module)
    package = stub.parent / f"{module}-stubs" / "__init__.pyi"
    assert stub.read_bytes() == package.read_bytes()


@pytest.mark.parametrize("module", MODULES)
def test_stub_declares_the_module_namespace(runtime, module):
    names, _ = stub_surface(module)
    assert names == {name for name in vars(runtime[module]) if not name.startswith("__")}


@pytest.mark.parametrize("module", MODULES)
def test_stub_parameters_are_the_ones_the_module_binds(runtime, module):
    _, functions = stub_surface(module)
    assert functions
    for name, parameters in functions.items():
        function = getattr(runtime[module], name)
        # Every stub name binds by keyword (a wrong one would be reported missing first), and
        # one argument more than the stub has is one too many.
        with pytest.raises(TypeError) as by_keyword:
            function(**dict.fromkeys(parameters), not_a_parameter=None)
        assert str(by_keyword.value) == f"{name}() got an unexpected keyword argument 'not_a_parameter'"
        count = len(parameters)
        with pytest.raises(TypeError) as by_position:
            function(*[None] * (count + 1))
        assert str(by_position.value) == (f"{name}() takes exactly {count} positional arguments ({count + 1} given)")
