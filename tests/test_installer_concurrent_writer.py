"""Another writer edits the page while the installer patches it. The race is driven, not hoped
for: the writer edits at a chosen sync of the patch (the stand-in for the time its disk takes),
a same-sized edit, so that neither the page's size nor (within one tick of the clock) its time
of change shows it. The patch then starts again from the writer's text, leaves the page to a
writer that edits at every try, and keeps the saved original of a rewrite in place that the
writer crossed.
"""

import os

import pytest
from test_installer import INDEX_HTML, OPTION, OPTION_AFTER, page_at, patch_in_subprocess, written

# The writer's texts: the page with one word changed, numbered by the edit, each as long as
# the page.
WRITER_TEXT = INDEX_HTML.replace("Dellomir", "Dellom{edit:02}")
assert len(WRITER_TEXT.format(edit=1)) == len(INDEX_HTML)

# os.fsync, wrapped: the writer edits the page in its own file right before the sync that
# `when` picks (the page's own, or another file's: a new copy or a saved original), once or
# at every such sync.
WRITER = """
import os, stat
page = {page!r}
page_inode, real_fsync, edits = os.stat(page).st_ino, os.fsync, 0
def fsync(descriptor):
    global edits
    status = os.fstat(descriptor)
    picked = (status.st_ino == page_inode) == ({when!r} == "the page's") and stat.S_ISREG(status.st_mode)
    if picked and ({every!r} or edits == 0):
        edits += 1
        with open(page, "r+b") as file:
            file.write({text!r}.format(edit=edits).encode())
            file.truncate()
    real_fsync(descriptor)
os.fsync = fsync
"""


def patched(text):
    return written(text.replace(OPTION_AFTER + "\n", OPTION_AFTER + OPTION))


CASES = {
    "a new copy's sync: patched anew": (1, "another file's", False, patched(WRITER_TEXT.format(edit=1)), ""),
    "a saved original's sync: patched anew": (2, "another file's", False, patched(WRITER_TEXT.format(edit=1)), ""),
    "a new copy's sync, at every try: left to the writer": (
        1,
        "another file's",
        True,
        written(WRITER_TEXT.format(edit=3)),
        "An error occurred: {page!r} kept changing while it was patched; it is left as the other writer made it\n",
    ),
    "the rewritten page's sync: the original kept": (
        2,
        "the page's",
        False,
        written(WRITER_TEXT.format(edit=1)),
        "An error occurred: {page!r} changed while it was rewritten in place; its original is kept in {saved!r}\n",
    ),
}


@pytest.mark.skipif(os.name != "posix", reason="needs hard links")
@pytest.mark.parametrize("links, when, every, expected, output", CASES.values(), ids=CASES.keys())
def test_an_edit_made_while_the_page_is_patched_is_never_undone(tmp_path, links, when, every, expected, output):
    # A page with one link is replaced through a copy, one with two is rewritten in place.
    pages = tmp_path / "pages"
    pages.mkdir()
    page = page_at(pages, "index.html", INDEX_HTML)
    names = ["index.html", "other.html"][:links]
    if links == 2:
        os.link(page, pages / "other.html")
    writer = WRITER.format(page=str(page), when=when, every=every, text=WRITER_TEXT)

    printed = patch_in_subprocess(page, tmp_path, before=writer)

    kept = sorted(set(os.listdir(pages)) - set(names))
    saved = [str(pages / name) for name in kept]
    assert printed == output.format(page=str(page), saved=saved[0] if saved else None)
    for name in names:
        assert (pages / name).read_bytes() == expected
    if "{saved" in output:
        assert len(kept) == 1 and kept[0].endswith("-original")
        original = (pages / kept[0]).read_bytes()
        assert original.startswith(b"velmora page original 1\n") and original.endswith(INDEX_HTML.encode())
    else:
        assert kept == []
