"""The installer module `Add_strategy_Velmora`: the page patch its import applies.

Importing the module patches the page files of whatever directory it resolves, so this file
never imports it without pointing it somewhere harmless first. Loading cases run in a
subprocess; the function itself is exercised in this process on a module loaded once with
`sys._MEIPASS` set to an empty directory.
"""

import builtins
import contextlib
import gc
import importlib.util
import os
import random
import shutil
import signal
import stat
import subprocess
import sys
import textwrap
import time

import pytest
from child_process import started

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
    # The target line loses its line end and the next line joins it.
    "empty text": (
        "a\ntoggleDellomirOptions();\nb\n",
        "",
        CALL_AFTER,
        b"a\ntoggleDellomirOptions();b\n",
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


@pytest.mark.parametrize("original, code, target, expected, output", PATCH_CASES.values(), ids=PATCH_CASES.keys())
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


def _symlinked(directory):
    real = page_at(directory, "real.html", INDEX_HTML)
    real.chmod(0o640)
    link = directory / "index.html"
    link.symlink_to(real)
    return link, [real]


def _hard_linked(directory):
    page = page_at(directory, "index.html", INDEX_HTML)
    other = directory / "other.html"
    os.link(page, other)
    return page, [page, other]


def _long_name(directory):
    page = page_at(directory, "p" * 245 + ".html", INDEX_HTML)
    return page, [page]


def _owned_by_another_user(directory):
    if os.name != "posix" or os.geteuid() != 0:
        pytest.skip("only root can give a page to another user")
    page = page_at(directory, "index.html", INDEX_HTML)
    page.chmod(0o604)
    os.chown(page, 65534, 65534)
    return page, [page]


def _replace_refused(directory):
    page = page_at(directory, "index.html", INDEX_HTML)
    return page, [page]


# Each page must come out patched under every name it has, with its owner, group and mode,
# its links, and nothing else in its directory.
KEPT_PAGES = {
    "symlink": _symlinked,
    "hard link": _hard_linked,
    "250-byte name": _long_name,
    "owned by another user": _owned_by_another_user,
    "replace refused": _replace_refused,
}


def fail_replace(*_):
    raise OSError(28, "No space left on device")


@pytest.mark.parametrize("case", KEPT_PAGES, ids=str)
def test_page_keeps_its_owner_mode_and_links(installer, tmp_path, capsys, monkeypatch, case):
    page, files = KEPT_PAGES[case](tmp_path)
    if case == "replace refused":
        monkeypatch.setattr(os, "replace", fail_replace)
    before = {f: os.stat(f) for f in files}
    entries = sorted(os.listdir(tmp_path))

    installer.add_code_after_line(str(page), OPTION, OPTION_AFTER)

    assert capsys.readouterr().out == ""
    assert sorted(os.listdir(tmp_path)) == entries
    for f, status in before.items():
        assert f.read_bytes() == written(PATCHED_HTML)
        now = os.stat(f)
        assert (now.st_uid, now.st_gid, stat.S_IMODE(now.st_mode), now.st_nlink) == (
            status.st_uid,
            status.st_gid,
            stat.S_IMODE(status.st_mode),
            status.st_nlink,
        )
    assert os.path.islink(page) == (case == "symlink")
    if case in ("hard link", "replace refused"):
        assert os.stat(page).st_ino == before[page].st_ino  # rewritten in place


@pytest.mark.parametrize(
    "code, target, message",
    [
        (OPTION, 3, "'in <string>' requires string as left operand, not int"),
        # the new text is made whole before anything is written
        (3, OPTION_AFTER, "write() argument must be str, not int"),
    ],
    ids=["target not a str", "code not a str"],
)
def test_failure_leaves_page_as_it_was(installer, tmp_path, capsys, code, target, message):
    page = page_at(tmp_path, "index.html", INDEX_HTML)
    before = identity(page)

    assert installer.add_code_after_line(str(page), code, target) is None

    assert capsys.readouterr().out == f"An error occurred: {message}\n"
    assert page.read_bytes() == INDEX_HTML.encode()
    assert identity(page) == before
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


def test_an_error_without_text_is_named_by_its_class(installer, capsys):
    class PathWithoutReason:
        def __fspath__(self):
            raise ValueError

    installer.add_code_after_line(PathWithoutReason(), CALL, CALL_AFTER)

    assert capsys.readouterr().out == "An error occurred: ValueError\n"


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


def patch_in_subprocess(page, cwd, prefix=(), before=""):
    """Patches `page` in a new process (whose import of the module patches nothing, and prints
    the two not-found lines of its empty page directory); what the patch printed."""
    result = run_python(
        before
        + f"""
import Add_strategy_Velmora as m
print("--- patch")
m.add_code_after_line({str(page)!r}, m.code1, {OPTION_AFTER!r})
""",
        cwd,
        meipass=cwd / "empty",
        prefix=prefix,
    )
    return result.stdout.split("--- patch\n", 1)[1]


@pytest.mark.parametrize("locked", ["directory", "page"])
def test_without_write_permission(tmp_path, locked):
    """A page that may be written is patched in place in a directory that may not; a page that
    may not be written is left as it was."""
    prefix = unprivileged()
    pages = tmp_path / "pages"
    pages.mkdir()
    page = page_at(pages, "index.html", INDEX_HTML)
    if locked == "directory":
        pages.chmod(0o555)
    else:
        page.chmod(0o444)
    try:
        output = patch_in_subprocess(page, tmp_path, prefix)
    finally:
        pages.chmod(0o755)
    if locked == "directory":
        assert output == ""
        assert page.read_bytes() == written(PATCHED_HTML)
    else:
        assert output == f"An error occurred: [Errno 13] Permission denied: {str(page)!r}\n"
        assert page.read_bytes() == INDEX_HTML.encode()
    assert os.listdir(pages) == ["index.html"]


# The page's sync fails once, as a failing disk's would, after its new text is written.
FAILING_PAGE_SYNC = """
import os
page_inode, real_fsync = os.stat({page!r}).st_ino, os.fsync
def fsync(descriptor):
    global page_inode
    if os.fstat(descriptor).st_ino == page_inode:
        page_inode = None
        raise OSError(5, "Input/output error")
    real_fsync(descriptor)
os.fsync = fsync
"""
# The file size limit stops every file at the page's size and a little more: the saved
# original (a header, then the page) does not fit, beside the page or in the temporary folder.
FILE_SIZE_LIMIT = f"""
import resource
resource.setrlimit(resource.RLIMIT_FSIZE, ({len(INDEX_HTML) + 10}, {len(INDEX_HTML) + 10}))
"""


@pytest.mark.skipif(not hasattr(os, "link") or os.name != "posix", reason="needs hard links and resource limits")
@pytest.mark.parametrize(
    "failure, message",
    [
        (FAILING_PAGE_SYNC, "[Errno 5] Input/output error: {page!r}"),
        (
            FILE_SIZE_LIMIT,
            "{page!r} is left as it is: it can only be rewritten in place, and its original can be saved neither"
            " beside it (File too large) nor in a temporary folder (File too large)",
        ),
    ],
    ids=["the rewrite fails: the original is put back", "the original cannot be saved: nothing is written"],
)
def test_a_failed_write_in_place_leaves_the_original(tmp_path, failure, message):
    # A page with a second name is rewritten in place.
    pages, private = tmp_path / "pages", tmp_path / "tmp"
    pages.mkdir()
    private.mkdir()
    page = page_at(pages, "index.html", INDEX_HTML)
    os.link(page, pages / "other.html")
    before = f"import os\nos.environ['TMPDIR'] = {str(private)!r}\n" + failure.format(page=str(page))

    output = patch_in_subprocess(page, tmp_path, before=before)

    assert output == f"An error occurred: {message.format(page=str(page))}\n"
    assert page.read_bytes() == (pages / "other.html").read_bytes() == INDEX_HTML.encode()
    assert sorted(os.listdir(pages)) == ["index.html", "other.html"]
    assert os.listdir(private) == []


def small_file_system():
    """A command prefix that runs a process in its own mount namespace, where it may mount a
    small file system."""
    unshare = shutil.which("unshare")
    if os.name != "posix" or os.geteuid() != 0 or unshare is None:
        pytest.skip("needs root and unshare to mount a small file system")
    probe = subprocess.run([unshare, "-m", "sh", "-c", "mount -t tmpfs -o size=64k tmpfs /mnt"], capture_output=True)
    if probe.returncode != 0:
        pytest.skip("cannot mount a file system here")
    return [unshare, "-m"]


def test_page_on_a_disk_with_room_for_one_copy_is_patched_in_place(tmp_path):
    # 64 KiB of room: a page of 40 000 bytes and its patched text fit, a second copy does not.
    prefix = small_file_system()
    disk = tmp_path / "disk"
    disk.mkdir()
    page, copy = disk / "index.html", disk / "copy"
    original = INDEX_HTML + "".join(f"<p>{i:06}</p>\n" for i in range(40000 // 14))
    patched = written(original.replace(OPTION_AFTER + "\n", OPTION_AFTER + OPTION))

    result = run_python(
        f"""
        import os, subprocess
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", {str(disk)!r}], check=True)
        with open({str(page)!r}, "w") as file:
            file.write({original!r})
        try:
            with open({str(copy)!r}, "w") as file:
                file.write({original!r})
        except OSError as error:
            print("a second copy:", error.strerror)
        os.remove({str(copy)!r})
        import Add_strategy_Velmora as m
        m.add_code_after_line({str(page)!r}, m.code1, {OPTION_AFTER!r})
        print(open({str(page)!r}, "rb").read() == {patched!r}, os.listdir({str(disk)!r}))
        """,
        tmp_path,
        meipass=tmp_path / "empty",
        prefix=prefix,
    )

    lines = result.stdout.splitlines()
    assert lines[0] == "a second copy: No space left on device"
    assert lines[-1] == "True ['index.html']"


@pytest.mark.skipif(not hasattr(signal, "SIGKILL"), reason="needs SIGKILL")
def test_a_killed_patch_leaves_the_page_whole_and_the_next_one_clears_up(tmp_path):
    pages = tmp_path / "pages"
    pages.mkdir()
    page = pages / "index.html"
    body = "".join(f"<p>{i:07}</p>\n" for i in range(200_000))  # about 3 MB
    original, patched = (INDEX_HTML + body).encode(), written(PATCHED_HTML + body)
    # The patch reports when it has made its new copy (os.open) and when it moves it over the
    # page (os.replace), and holds the new copy a moment longer, so that half the kills can be
    # aimed at the time the copy exists.
    code = textwrap.dedent(
        f"""
        import os, sys, time
        sys._MEIPASS = {str(tmp_path)!r}
        import Add_strategy_Velmora as m
        def made(*args, real=os.open):
            descriptor = real(*args)
            print("copy", time.monotonic() - ready, flush=True)
            time.sleep(0.1)
            return descriptor
        def moved(*args, real=os.replace):
            print("moved", time.monotonic() - ready, flush=True)
            return real(*args)
        os.open, os.replace = made, moved
        print("ready", flush=True)
        ready = time.monotonic()
        m.add_code_after_line({str(page)!r}, m.code1, {OPTION_AFTER!r})
        print("done", time.monotonic() - ready, flush=True)
        """
    )

    @contextlib.contextmanager
    def patch(until="ready"):
        with started([sys.executable, "-c", code], stdout=subprocess.PIPE, text=True) as child:
            while (line := child.stdout.readline()) and not line.startswith(until):
                pass
            yield child

    page.write_bytes(original)
    with patch() as child:
        moments = {name: float(value) for name, value in (line.split() for line in child.stdout)}
    assert child.returncode == 0 and page.read_bytes() == patched

    draw = random.Random(1)
    left_behind = 0
    for kill in range(10):
        page.write_bytes(original)
        aimed = kill % 2 == 0
        with patch(until="copy" if aimed else "ready") as child:
            if aimed:
                time.sleep(draw.uniform(0, moments["moved"] - moments["copy"]))
            else:
                time.sleep(draw.uniform(0, moments["done"]))
            child.kill()
        assert page.read_bytes() in (original, patched)
        left_behind += len(os.listdir(pages)) > 1

        with patch() as next_import:
            next_import.communicate(timeout=120)
        assert next_import.returncode == 0
        assert page.read_bytes() == patched
        assert os.listdir(pages) == ["index.html"]
    assert left_behind > 0, "no kill came while the new copy was being written"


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


def test_repeated_calls_leak_nothing(installer, tmp_path, capsys, monkeypatch):
    patched = str(page_at(tmp_path, "patched.js", PATCHED_JS))
    plain = str(page_at(tmp_path, "plain.js", SCRIPTS_JS))
    missing = str(tmp_path / "missing.js")
    pipe = str(tmp_path / "pipe.js")
    os.mkfifo(pipe)
    # Another writer edits this page before every sync of the patch's new copy, each time to
    # a new text of the same size: the patch reads it again and again, then gives up.
    changing = page_at(tmp_path, "changing.js", SCRIPTS_JS)
    edits = iter(range(10**9))
    real_fsync = os.fsync

    def edit_then_sync(descriptor):
        changing.write_text(SCRIPTS_JS.replace("hideAll", f"hide{next(edits) % 1000:03}"))
        real_fsync(descriptor)

    monkeypatch.setattr(os, "fsync", edit_then_sync)
    code, target, absent = CALL, CALL_AFTER, "absent();"
    calls = [
        (patched, code, target),
        (plain, code, absent),
        (missing, code, target),
        (plain, code, 3),
        (pipe, code, target),
        (str(changing), code, target),
    ]
    watched = [patched, plain, missing, pipe, code, target, absent]
    for call in calls[-2:]:
        installer.add_code_after_line(*call)
    out = capsys.readouterr().out
    assert "is not a regular file but a named pipe" in out and "kept changing while it was patched" in out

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


def test_the_body_looks_up_each_path_function_where_python_would(tmp_path):
    # os.path.dirname(os.path.abspath(__file__)), then os.path.join twice: `os.path` and the
    # function are read anew for each call, and the outer function before its argument runs.
    result = run_python(
        """
        import os
        class NotedPath:
            def __init__(self, real):
                self.real, self.log = real, []
            def __getattr__(self, name):
                self.log.append(name)
                return getattr(self.real, name)
        noted = os.path = NotedPath(os.path)
        import Add_strategy_Velmora
        os.path = noted.real
        print(noted.log[:4])
        """,
        tmp_path,
        meipass=tmp_path / "empty",
    )
    assert result.stdout.splitlines()[-1] == str(["dirname", "abspath", "join", "join"])


def test_missing_script_is_reported_after_the_page_is_patched(host):
    script = host.directories["beside"] / "scripts.js"
    script.unlink()

    result = run_python(host.import_code + "print('imported')\n", host.root)

    assert result.stdout == (f"An error occurred: [Errno 2] No such file or directory: '{script}'\nimported\n")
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
