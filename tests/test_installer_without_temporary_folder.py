"""The installer on a system with no usable temporary folder. Only a rewrite in place whose
original cannot be saved beside the page needs one: every other page is patched, and that one
is left as it is with a line that says why.
"""

import os

import pytest
from test_installer import INDEX_HTML, PATCHED_HTML, page_at, patch_in_subprocess, unprivileged, written

# TMPDIR names a folder that is not there and no fallback is usable, so tempfile's own lookup
# fails as it does on such a system; the child stops if a temporary folder is still found.
NO_TEMPORARY_FOLDER = """
import os, tempfile
os.environ["TMPDIR"] = {missing!r}
tempfile._candidate_tempdir_list = lambda: [os.environ["TMPDIR"]]
try:
    tempfile.gettempdir()
except FileNotFoundError:
    pass
else:
    raise SystemExit("a temporary folder is still usable")
"""


def _single_link(pages):
    return [], []


def _second_hard_link(pages):
    os.link(pages / "index.html", pages / "other.html")
    return [], ["other.html"]


def _locked_directory(pages):
    pages.chmod(0o555)
    return unprivileged(), []


CASES = {
    "replaced through a copy beside it": (_single_link, True),
    "rewritten in place, its original saved beside it": (_second_hard_link, True),
    "rewritten in place, nowhere to save its original": (_locked_directory, False),
}


@pytest.mark.skipif(os.name != "posix", reason="needs hard links and permission bits")
@pytest.mark.parametrize("arrange, patched", CASES.values(), ids=CASES.keys())
def test_a_page_needs_no_temporary_folder_unless_its_original_must_go_there(tmp_path, arrange, patched):
    pages = tmp_path / "pages"
    pages.mkdir()
    page = page_at(pages, "index.html", INDEX_HTML)
    prefix, others = arrange(pages)
    try:
        output = patch_in_subprocess(
            page, tmp_path, prefix, before=NO_TEMPORARY_FOLDER.format(missing=str(tmp_path / "missing"))
        )
    finally:
        pages.chmod(0o755)

    if patched:
        assert output == ""
        expected = written(PATCHED_HTML)
    else:
        assert output == (
            f"An error occurred: {str(page)!r} is left as it is: it can only be rewritten in place, and its original"
            " can be saved neither beside it (Permission denied) nor in a temporary folder (none is usable)\n"
        )
        expected = INDEX_HTML.encode()
    for name in ["index.html", *others]:
        assert (pages / name).read_bytes() == expected
    assert sorted(os.listdir(pages)) == sorted(["index.html", *others])
    assert not (tmp_path / "missing").exists()
