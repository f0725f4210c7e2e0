"""Loading rules of the strategy module, each case in a fresh interpreter.

The module may load once per process, so every case runs in a subprocess whose host
modules are small files in a temporary folder on PYTHONPATH.
"""

import json
import os
import subprocess
import sys
import textwrap

import pytest

PUBLIC_FUNCTIONS = ["Velmora_Strategy", "Velmora_Simulator", "Velmora_Percentage", "Velmora_Optimal_Base_Unit"]

# Each host module counts its own imports in a list kept on the `sys` module.
HOST_MODULE = "import sys\nsys.__dict__.setdefault('host_imports', []).append(__name__)\n"


@pytest.fixture
def run_python(tmp_path):
    (tmp_path / "Kestrine.py").write_text(HOST_MODULE)
    (tmp_path / "Stavorn.py").write_text(HOST_MODULE)

    def run(code):
        env = dict(os.environ, PYTHONPATH=str(tmp_path))
        completed = subprocess.run(
            [sys.executable, "-c", textwrap.dedent(code)],
            env=env,
            capture_output=True,
            text=True,
            timeout=120,
            cwd=tmp_path,
        )
        assert completed.returncode == 0, completed.stderr
        return json.loads(completed.stdout.strip().splitlines()[-1])

    run.folder = tmp_path
    return run


def test_namespace_holds_the_bindings_in_order(run_python):
    result = run_python("""
        import json, sys, numpy, time, random, math, datetime
        import Velmora
        names = [n for n in vars(Velmora) if not n.startswith("__")]
        print(json.dumps({
            "names": names,
            "np": Velmora.np is numpy,
            "modules": [getattr(Velmora, n) is sys.modules[n] for n in ("Kestrine", "time", "random", "math", "Stavorn")],
            "datetime": Velmora.datetime is datetime.datetime,
            "where_is_it": hasattr(Velmora, "where_is_it"),
            "functions": [[getattr(Velmora, n).__name__, getattr(Velmora, n).__qualname__,
                           getattr(Velmora, n).__module__, getattr(Velmora, n).__doc__] for n in names[7:]],
            "file": Velmora.__file__ == Velmora.__spec__.origin,
        }))
    """)
    assert result["names"] == ["Kestrine", "np", "time", "random", "math", "datetime", "Stavorn", *PUBLIC_FUNCTIONS]
    assert result["np"] and all(result["modules"]) and result["datetime"] and result["file"]
    assert not result["where_is_it"]
    assert result["functions"] == [[n, n, "Velmora", None] for n in PUBLIC_FUNCTIONS]


def test_second_import_and_reload_give_the_same_object_and_rebind_nothing(run_python):
    result = run_python("""
        import importlib, json, sys
        import Velmora
        first = Velmora
        simulator = Velmora.Velmora_Simulator
        del sys.modules["Velmora"]
        import Velmora
        again = Velmora is first
        reloaded = importlib.reload(Velmora) is first
        print(json.dumps({"same": again and reloaded, "host_imports": sys.host_imports,
                          "functions_kept": Velmora.Velmora_Simulator is simulator}))
    """)
    assert result == {"same": True, "host_imports": ["Kestrine", "Stavorn"], "functions_kept": True}


def test_sub_interpreter_is_refused(run_python):
    result = run_python(r"""
        import json, sys, _testcapi
        import Velmora
        code = "try:\n    import Velmora\nexcept ImportError as error:\n    open('subinterp.txt', 'w').write(type(error).__name__ + ': ' + str(error))\n"
        _testcapi.run_in_subinterp(code)
        print(json.dumps(open("subinterp.txt").read()))
    """)
    assert result == (
        "ImportError: Interpreter change detected - this module can only be loaded into one interpreter per process."
    )


def test_missing_numpy_fails_after_kestrine_and_a_later_import_retries(run_python):
    result = run_python("""
        import json, sys

        class NoNumpy:
            def find_spec(self, name, path=None, target=None):
                if name == "numpy":
                    raise ModuleNotFoundError("No module named 'numpy'", name="numpy")

        blocker = NoNumpy()
        sys.meta_path.insert(0, blocker)
        try:
            import Velmora
        except ModuleNotFoundError as error:
            failure = [type(error).__name__, error.name, "Velmora" in sys.modules, list(sys.host_imports)]
        sys.meta_path.remove(blocker)
        import Velmora
        print(json.dumps({"failure": failure, "retried": hasattr(Velmora, "Velmora_Simulator"),
                          "host_imports": sys.host_imports}))
    """)
    assert result["failure"] == ["ModuleNotFoundError", "numpy", False, ["Kestrine"]]
    assert result["retried"]
    # Kestrine stayed imported, so the retry found it in sys.modules; Stavorn came with the retry.
    assert result["host_imports"] == ["Kestrine", "Stavorn"]


def test_missing_stavorn_binds_no_public_function(run_python):
    (run_python.folder / "Stavorn.py").write_text(
        "import sys\n"
        "sys.seen_while_loading = sorted(n for n in vars(sys.modules['Velmora']) if not n.startswith('__'))\n"
        "raise ImportError('no live graph here')\n"
    )
    result = run_python("""
        import json, sys
        try:
            import Velmora
        except ImportError as error:
            print(json.dumps({"error": str(error), "seen": sys.seen_while_loading, "left": "Velmora" in sys.modules}))
    """)
    assert result == {
        "error": "no live graph here",
        "seen": ["Kestrine", "datetime", "math", "np", "random", "time"],
        "left": False,
    }


def test_captured_builtins_are_not_affected_by_later_replacement(run_python):
    result = run_python("""
        import builtins, contextlib, io, json, random
        import Velmora

        def broken(*args, **kwargs):
            raise AssertionError("the replaced builtin was called")

        for name in ("print", "round", "range", "max"):
            setattr(builtins, name, broken)
            setattr(Velmora, name, broken)
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            random.seed(3)
            answer = Velmora.Velmora_Simulator(1, 100, 10, 50)
            Velmora.Velmora_Percentage(1, 100, 0, 50, False)
        import sys
        sys.stdout.write(json.dumps({"answer": answer, "printed": out.getvalue()}) + chr(10))
    """)
    assert result == {"answer": "yes", "printed": "Please wait while calculating the probability ...\n"}


def test_missing_builtin_fails_the_load_with_name_error(run_python):
    result = run_python("""
        import builtins, json
        saved = builtins.max
        del builtins.max
        try:
            import Velmora
        except NameError as error:
            message = str(error)
        builtins.max = saved
        import Velmora
        print(json.dumps([message, hasattr(Velmora, "Velmora_Simulator")]))
    """)
    assert result == ["name 'max' is not defined", True]


def test_executing_the_definition_on_another_module_object_is_refused(run_python):
    result = run_python("""
        import ctypes, json, types
        import Velmora
        library = ctypes.PyDLL(Velmora.__file__)
        library.PyInit_Velmora.restype = ctypes.c_void_p
        definition = library.PyInit_Velmora()
        exec_def = ctypes.pythonapi.PyModule_ExecDef
        exec_def.argtypes = [ctypes.py_object, ctypes.c_void_p]
        exec_def.restype = ctypes.c_int
        try:
            exec_def(types.ModuleType("Velmora"), definition)
        except RuntimeError as error:
            print(json.dumps(str(error)))
    """)
    assert result == "Module 'Velmora' has already been imported. Re-initialisation is not supported."


@pytest.mark.parametrize(
    "spec",
    [
        "Host.__spec__ = property(lambda self: 1 / 0)",
        "host.__spec__ = types.SimpleNamespace(_initializing=Unjudgeable())",
        "host.__spec__ = type('Spec', (), {'_initializing': property(lambda self: 1 / 0)})()",
    ],
    ids=["spec raises", "flag without truth", "flag raises"],
)
def test_a_host_module_whose_spec_cannot_be_read_is_taken_as_imported(run_python, spec):
    # The import system drops such errors and takes the module from sys.modules as it is.
    result = run_python(f"""
        import json, sys, types

        class Unjudgeable:
            def __bool__(self):
                raise RuntimeError("no truth value")

        class Host(types.ModuleType):
            pass

        host = sys.modules["Kestrine"] = Host("Kestrine")
        {spec}
        import Kestrine
        import Velmora
        print(json.dumps([Kestrine is host, Velmora.Kestrine is host, sys.host_imports]))
    """)
    assert result == [True, True, ["Stavorn"]]
