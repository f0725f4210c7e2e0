"""The installer module `Add_strategy_Velmora`: the page patch its import applies.

Importing the module patches the page files of whatever directory it resolves, so this file
never imports it without pointing it somewhere harmless first. Loading cases run in a
subprocess; the function itself is exercised in this process on a module loaded once with
`sys._MEIPASS` set to an empty directory.
"""

import builtins
import gc
import importlib.util
import os
import shutil
import stat
import subprocess
import sys
import textwrap

import pytest

MODULE_FILE = importlib.util.find_spec("Add_strategy_Velmora").origin

OPTION = "\n" + " " * 48 + '<option value="Velmora">Velmora</option>\n'
OPTION_AFTER = '<option value="Corvantis">Corvantis</option> '
CALL = "\ntoggleVelmoraOptions();\n"
CALL_AFTER = "toggleDellomirOptions();"

INDENT = " " * 48
INDEX_HTML = (
    "<!DOCTYPE html>\n"
    "<html>\n"
    "<body>\n"
    '    <label for="strategy">Strategy</label>\n'
    '    <select id="strategy" onchange="toggleOptions()">\n'
    f'{INDENT}<option value="Dellomir">Dellomir</option>\n'
    f"{INDENT}{OPTION_AFTER}\n"
    "    </select>\n"
    "</body>\n"
    "</html>\n"
)
PATCHED_HTML = INDEX_HTML.replace(OPTION_AFTER + "\n", OPTION_AFTER + OPTION)

SCRIPTS_JS = (
    "function toggleOptions() {\n"
    "    hideAllOptions();\n"
    "    toggleDellomirOptions();\n"
    "    toggleCorvantisOptions();\n"
    "}\n"
)
PATCHED_JS = SCRIPTS_JS.replace(CALL_AFTER + "\n", CALL_AFTER + CALL)

NOT_FOUND = "Target line '{}' not found in file. Code not added.\n"


def written(text):
    """The bytes a text-mode write of `text` leaves on disk."""
    return text.replace("\n", os.linesep).encode()



def page_at(directory, name, content):
    page = directory / name
    page.write_bytes(content.encode() if isinstance(content, str) else content)
    return page


def identity(path):
    status = os.stat(path)
    return status.st_ino, status.st_mtime_ns


# --- the function ---------------------------------------------------------------------------

PATCH_CASES = {
    "page option": (INDEX_HTML, OPTION, OPTION_AFTER, written(PATCHED_HTML), ""),
    "script call": (SCRIPTS_JS, CALL, CALL_AFTER, written(PATCHED_JS), ""),
    "target without its trailing space": (
        INDEX_HTML.replace(OPTION_AFTER, OPTION_AFTER.rstrip()),
        OPTION,
        OPTION_AFTER,
        None,
        NOT_FOUND.format(OPTION_AFTER),
    ),
    "target on two lines, first patched": (
        "a\ntoggleDellomirOptions();\nb\ntoggleDellomirOptions();\n",
        CALL,
        CALL_AFTER,
        b"a\ntoggleDellomirOptions();\ntoggleVelmoraOptions();\nb\ntoggleDellomirOptions();\n",
        "",
    ),
    "rest of the target line kept": (
        "if (x) { toggleDellomirOptions(); }\nend\n",
        CALL,
        CALL_AFTER,
        b"if (x) { toggleDellomirOptions(); }\ntoggleVelmoraOptions();\nend\n",
        "",
    ),
    "empty file": ("", CALL, CALL_AFTER, None, NOT_FOUND.format(CALL_AFTER)),
    "target on the last line without newline": (
        "a\ntoggleDellomirOptions();",
        CALL,
        CALL_AFTER,
        b"a\ntoggleDellomirOptions();\ntoggleVelmoraOptions();\n",
        "",
    ),
    "CRLF lines come back with the platform's line ends": (
        INDEX_HTML.replace("\n", "\r\n"),
        OPTION,
        OPTION_AFTER,
        written(PATCHED_HTML),
        "",
    ),
    # Only the text directly after the target counts as an earlier patch.
    "option elsewhere in the page": (
        INDEX_HTML.replace("<select", OPTION.strip("\n") + "\n    <select"),
        OPTION,
        OPTION_AFTER,
        written(PATCHED_HTML.replace("<select", OPTION.strip("\n") + "\n    <select")),
        "",
    ),
}


@pytest.mark.parametrize(
    "original, code, target, expected, output", PATCH_CASES.values(), ids=PATCH_CASES.keys()
)
def test_add_code_after_line(installer, tmp_path, capsys, original, code, target, expected, output):
    page = page_at(tmp_path, "page.txt", original)
    before = identity(page)

    assert installer.add_code_after_line(str(page), code, target) is None

    assert capsys.readouterr().out == output
    if expected is None:
        assert page.read_bytes() == original.encode()
        assert identity(page) == before
    else:
        assert page.read_bytes() == expected
    assert os.listdir(tmp_path) == ["page.txt"]


@pytest.mark.parametrize("line_end", ["\n", "\r\n"], ids=["LF", "CRLF"])
@pytest.mark.parametrize(
    "patched, code, target",
    [(PATCHED_HTML, OPTION, OPTION_AFTER), (PATCHED_JS, CALL, CALL_AFTER)],
    ids=["index.html", "scripts.js"],
)
def test_patched_page_is_not_patched_again(installer, tmp_path, capsys, patched, code, target, line_end):
    original = patched.replace("\n", line_end).encode()
    page = page_at(tmp_path, "page", original)
    before = identity(page)

    installer.add_code_after_line(str(page), code, target)

    assert page.read_bytes() == original
    assert identity(page) == before
    assert capsys.readouterr().out == ""


def test_patch_keeps_permission_bits_and_link(installer, tmp_path):
    real = page_at(tmp_path, "real.html", INDEX_HTML)
    real.chmod(0o640)
    link = tmp_path / "index.html"
    link.symlink_to(real)

    installer.add_code_after_line(str(link), OPTION, OPTION_AFTER)

    assert link.is_symlink()
    assert real.read_bytes() == written(PATCHED_HTML)
    assert stat.S_IMODE(real.stat().st_mode) == 0o640
    assert sorted(os.listdir(tmp_path)) == ["index.html", "real.html"]


def fail_replace(*_):
    raise OSError(28, "No space left on device")


@pytest.mark.parametrize(
    "code, target, replace, message",
    [
        (OPTION, 3, None, "'in <string>' requires string as left operand, not int"),
        # writelines has written the lines before the int when it fails
        (3, OPTION_AFTER, None, "write() argument must be str, not int"),
        (OPTION, OPTION_AFTER, fail_replace, "[Errno 28] No space left on device"),
    ],
    ids=["target not a str", "code not a str", "replace fails"],
)
def test_failure_leaves_page_as_it_was(installer, tmp_path, capsys, monkeypatch, code, target, replace, message):
    page = page_at(tmp_path, "index.html", INDEX_HTML)
    if replace is not None:
        monkeypatch.setattr(os, "replace", replace)

    assert installer.add_code_after_line(str(page), code, target) is None

    assert capsys.readouterr().out == f"An error occurred: {message}\n"
    assert page.read_bytes() == INDEX_HTML.encode()
    assert os.listdir(tmp_path) == ["index.html"]


def test_unreadable_page_reports_the_read_error(installer, tmp_path, capsys):
    missing = tmp_path / "index.html"
    undecodable = page_at(tmp_path, "scripts.js", b"\xff\xfe\xfa toggleDellomirOptions();\n")
    with pytest.raises(UnicodeDecodeError) as decode_error:
        with open(undecodable) as file:
            file.readlines()

    installer.add_code_after_line(str(missing), OPTION, OPTION_AFTER)
    installer.add_code_after_line(undecodable, CALL, CALL_AFTER)

    assert capsys.readouterr().out == (
        f"An error occurred: [Errno 2] No such file or directory: '{missing}'\n"
        f"An error occurred: {decode_error.value}\n"
    )
    assert not missing.exists()


def test_exceptions_other_than_exception_pass_out(installer, capsys):
    class InterruptedPath:
        def __fspath__(self):
            raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        installer.add_code_after_line(InterruptedPath(), CALL, CALL_AFTER)
    assert capsys.readouterr().out == ""


def unprivileged():
    """A command prefix under which file permissions hold, also when the tests run as root."""
    if os.name != "posix" or os.geteuid() != 0:
        return []
    setpriv = shutil.which("setpriv")
    if setpriv is None:
        pytest.skip("root without setpriv: permission bits cannot be enforced")
    capabilities = "-dac_override,-dac_read_search,-fowner"
    return [setpriv, f"--inh-caps={capabilities}", f"--bounding-set={capabilities}"]


@pytest.mark.parametrize("read_only", ["directory", "page"])
def test_read_only_page_or_directory_is_left_as_it_was(tmp_path, read_only):
    prefix = unprivileged()
    pages = tmp_path / "pages"
    pages.mkdir()
    page = page_at(pages, "index.html", INDEX_HTML)
    locked = pages if read_only == "directory" else page
    locked.chmod(0o555 if read_only == "directory" else 0o444)
    try:
        result = run_python(
            f"""
            import Add_strategy_Velmora as m
            m.add_code_after_line({str(page)!r}, m.code1, {OPTION_AFTER!r})
            """,
            tmp_path,
            meipass=tmp_path / "empty",
            prefix=prefix,
        )
    finally:
        pages.chmod(0o755)
    assert result.stdout.splitlines()[-1].startswith("An error occurred: [Errno 13] Permission denied: ")
    assert page.read_bytes() == INDEX_HTML.encode()
    assert os.listdir(pages) == ["index.html"]


def test_function_surface(installer, tmp_path):
    function = installer.add_code_after_line
    assert (function.__name__, function.__qualname__, function.__module__, function.__doc__) == (
        "add_code_after_line",
        "add_code_after_line",
        "Add_strategy_Velmora",
        None,
    )
    page = page_at(tmp_path, "scripts.js", SCRIPTS_JS)
    function(target_line=CALL_AFTER, code_to_add=CALL, file_path=str(page))
    assert page.read_bytes() == written(PATCHED_JS)


@pytest.mark.parametrize(
    "args, kwargs, message",
    [
        (("a", "b"), {}, "add_code_after_line() takes exactly 3 positional arguments (2 given)"),
        (
            ("a", "b", "c"),
            {"file_path": "a"},
            "add_code_after_line() got multiple values for keyword argument 'file_path'",
        ),
        (("a", "b", "c"), {"path": "a"}, "add_code_after_line() got an unexpected keyword argument 'path'"),
    ],
)
def test_argument_errors(installer, args, kwargs, message):
    with pytest.raises(TypeError) as error:
        installer.add_code_after_line(*args, **kwargs)
    assert str(error.value) == message


def test_builtins_are_the_ones_captured_at_load(installer, tmp_path, capsys, monkeypatch):
    def stand_in(*args, **kwargs):
        raise AssertionError("a replaced builtin was called")

    for name in ("open", "print"):
        monkeypatch.setattr(builtins, name, stand_in)
        monkeypatch.setattr(installer, name, stand_in, raising=False)
    page = page_at(tmp_path, "scripts.js", SCRIPTS_JS)

    installer.add_code_after_line(str(page), CALL, CALL_AFTER)
    installer.add_code_after_line(str(page), CALL, "absent();")

    monkeypatch.undo()
    assert page.read_bytes() == written(PATCHED_JS)
    assert capsys.readouterr().out == NOT_FOUND.format("absent();")


def test_repeated_calls_leak_nothing(installer, tmp_path, capsys):
    patched = str(page_at(tmp_path, "patched.js", PATCHED_JS))
    plain = str(page_at(tmp_path, "plain.js", SCRIPTS_JS))
    missing = str(tmp_path / "missing.js")
    code, target, absent = CALL, CALL_AFTER, "absent();"
    calls = [(patched, code, target), (plain, code, absent), (missing, code, target), (plain, code, 3)]
    watched = [patched, plain, missing, code, target, absent]

    def run(times):
        for _ in range(times):
            for call in calls:
                installer.add_code_after_line(*call)
        capsys.readouterr()
        gc.collect()
        return [sys.getrefcount(value) for value in watched], len(gc.get_objects())

    run(5)
    counts, objects = run(1)
    later_counts, later_objects = run(200)
    assert later_counts == counts
    assert later_objects - objects < 50


# --- the import ------------------------------------------------------------------------------


def run_python(code, cwd, *, meipass=None, prefix=()):
    prelude = "import sys\n"
    if meipass is not None:
        os.makedirs(meipass, exist_ok=True)
        prelude += f"sys._MEIPASS = {str(meipass)!r}\n"
    result = subprocess.run(
        [*prefix, sys.executable, "-c", prelude + textwrap.dedent(code)],
        cwd=cwd,
        capture_output=True,
        text=True,
        timeout=120,
    )
    assert result.returncode == 0, result.stderr
    return result


@pytest.fixture
def host(tmp_path):
    """A copy of the module in its own directory, with a page beside it and one in a bundle
    directory; `pages(where)` and `import_code` go with it."""
    beside = tmp_path / "app"
    bundle = tmp_path / "bundle"
    for directory in (beside, bundle):
        directory.mkdir()
        page_at(directory, "index.html", INDEX_HTML)
        page_at(directory, "scripts.js", SCRIPTS_JS)
    shutil.copy(MODULE_FILE, beside)

    class Host:
        root = tmp_path
        directories = {"beside": beside, "bundle": bundle}
        path_code = f"sys.path.insert(0, {str(beside)!r})\n"
        import_code = path_code + "import Add_strategy_Velmora as m\n"

        def pages(self, where):
            directory = self.directories[where]
            return (directory / "index.html").read_bytes(), (directory / "scripts.js").read_bytes()

    return Host()


UNPATCHED = (INDEX_HTML.encode(), SCRIPTS_JS.encode())
PATCHED = (written(PATCHED_HTML), written(PATCHED_JS))


@pytest.mark.parametrize("where", ["bundle", "beside"])
def test_import_patches_the_page(host, where):
    meipass = host.directories["bundle"] if where == "bundle" else None
    result = run_python(
        host.import_code
        + "print(m.__file__)\n"
        + "print([name for name in vars(m) if not name.startswith('__')])\n"
        + "print(repr(m.code1), repr(m.code2), m.base_path, m.file_path_html, m.file_path_js, sep='|')\n",
        host.root,
        meipass=meipass,
    )

    directory = host.directories[where]
    module_file, names, values = result.stdout.splitlines()
    assert os.path.dirname(module_file) == str(host.directories["beside"])
    assert names == str(
        ["os", "sys", "add_code_after_line", "code1", "code2", "base_path", "file_path_html", "file_path_js"]
    )
    assert values.split("|") == [
        repr(OPTION),
        repr(CALL),
        str(directory),
        str(directory / "index.html"),
        str(directory / "scripts.js"),
    ]
    assert host.pages(where) == PATCHED
    other = "beside" if where == "bundle" else "bundle"
    assert host.pages(other) == UNPATCHED


def test_missing_script_is_reported_after_the_page_is_patched(host):
    script = host.directories["beside"] / "scripts.js"
    script.unlink()

    result = run_python(host.import_code + "print('imported')\n", host.root)

    assert result.stdout == (
        f"An error occurred: [Errno 2] No such file or directory: '{script}'\n" "imported\n"
    )
    assert (host.directories["beside"] / "index.html").read_bytes() == written(PATCHED_HTML)


def test_second_import_in_a_process_edits_nothing(host):
    beside = host.directories["beside"]
    # The body would find the page unpatched again: only running it again could patch it.
    result = run_python(
        host.import_code
        + textwrap.dedent(
            f"""
            import importlib
            for name, text in (("index.html", {INDEX_HTML!r}), ("scripts.js", {SCRIPTS_JS!r})):
                with open({str(beside)!r} + "/" + name, "w") as file:
                    file.write(text)
            first = m
            del sys.modules["Add_strategy_Velmora"]
            import Add_strategy_Velmora as m
            print(m is first, importlib.reload(m) is first)
            """
        ),
        host.root,
    )
    assert result.stdout == "True True\n"
    assert host.pages("beside") == UNPATCHED


def test_second_process_leaves_the_patched_page_alone(host):
    run_python(host.import_code, host.root)
    patched = host.pages("beside")
    before = [identity(host.directories["beside"] / name) for name in ("index.html", "scripts.js")]

    result = run_python(host.import_code, host.root)

    assert result.stdout == ""
    assert patched == PATCHED
    assert host.pages("beside") == PATCHED
    assert [identity(host.directories["beside"] / name) for name in ("index.html", "scripts.js")] == before


@pytest.mark.parametrize("error", ["AttributeError", "LookupError"])
def test_only_attribute_error_selects_the_module_directory(host, error):
    result = run_python(
        host.path_code
        + textwrap.dedent(
            f"""
            import types
            class System(types.ModuleType):
                @property
                def _MEIPASS(self):
                    raise {error}("bundle unavailable")
            sys.__class__ = System
            try:
                import Add_strategy_Velmora
            except Exception as error:
                print(f"{{type(error).__name__}}: {{error}}", "Add_strategy_Velmora" in sys.modules)
            else:
                print("imported")
            """
        ),
        host.root,
    )
    if error == "AttributeError":
        assert result.stdout == "imported\n"
        assert host.pages("beside") == PATCHED
    else:
        assert result.stdout == "LookupError: bundle unavailable False\n"
        assert host.pages("beside") == UNPATCHED


def test_load_without_builtin_open_fails_and_a_later_import_retries(host):
    result = run_python(
        host.path_code
        + textwrap.dedent(
            """
            import builtins
            saved = builtins.open
            del builtins.open
            try:
                import Add_strategy_Velmora
            except NameError as error:
                print(error, "Add_strategy_Velmora" in sys.modules)
            builtins.open = saved
            import Add_strategy_Velmora
            print("retried")
            """
        ),
        host.root,
    )
    assert result.stdout == "name 'open' is not defined False\nretried\n"
    assert host.pages("beside") == PATCHED


def test_second_module_object_is_refused(host):
    result = run_python(
        host.path_code
        + textwrap.dedent(
            """
            import importlib.util
            spec = importlib.util.find_spec("Add_strategy_Velmora")
            first = importlib.util.module_from_spec(spec)
            second = importlib.util.module_from_spec(spec)
            spec.loader.exec_module(first)
            try:
                spec.loader.exec_module(second)
            except RuntimeError as error:
                print(error)
            """
        ),
        host.root,
    )
    assert result.stdout == (
        "Module 'Add_strategy_Velmora' has already been imported. Re-initialisation is not supported.\n"
    )
    assert host.pages("beside") == PATCHED


def test_installed_beside_the_strategy_module():
    strategy = importlib.util.find_spec("Velmora").origin
    assert os.path.dirname(MODULE_FILE) == os.path.dirname(strategy)
