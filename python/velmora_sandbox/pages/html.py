"""What every page shares: one HTML file with its style, its data and its script inlined, so that
it opens from the file system with no network and can be mailed.

The charts are SVG drawn by the page's own small script (`chart.js`), not by a plotting library:
a page's data is a few hundred kilobytes at most, and a library's inlined bundle would be several
times that, for sliders that only pick one of the precomputed answers.
"""

import errno
import html
import json
from importlib import resources

# The most a page may weigh: small enough to mail. The grids and the series' path are bounded so
# that a page keeps well within it at any amounts.
MOST_PAGE_BYTES = 512 * 1024


def asset(name: str) -> str:
    """A style sheet or script shipped beside this module."""
    return resources.files(__package__).joinpath(name).read_text(encoding="utf-8")


def data_script(element_id: str, data) -> str:
    """`data` as JSON inside the page, where no text of it can close the script element."""
    text = json.dumps(data, separators=(",", ":"), allow_nan=False).replace("</", "<\\/")
    return f'<script type="application/json" id="{element_id}">{text}</script>'


def text_block(lines: list[str], element_id: str) -> str:
    """Lines as the command prints them, in a block of fixed-width text."""
    return f'<pre id="{element_id}">' + html.escape("\n".join(lines)) + "</pre>"


def page(title: str, body: str, data_id: str, data, script: str) -> bytes:
    """A whole page, refused when it would weigh more than `MOST_PAGE_BYTES`."""
    document = (
        "<!DOCTYPE html>\n"
        '<html lang="en"><head><meta charset="utf-8">'
        '<meta name="viewport" content="width=device-width, initial-scale=1">'
        # Nothing may be fetched: no script, style, image or connection from anywhere but the page.
        '<meta http-equiv="Content-Security-Policy" content="default-src \'none\'; '
        "script-src 'unsafe-inline'; style-src 'unsafe-inline'\">"
        f"<title>{html.escape(title)}</title><style>{asset('page.css')}</style></head>\n"
        f"<body>{body}\n{data_script(data_id, data)}\n"
        f"<script>{asset('chart.js')}\n{asset(script)}</script></body></html>\n"
    ).encode("utf-8")
    if len(document) > MOST_PAGE_BYTES:
        raise PageTooLarge(
            errno.EFBIG, f"the page would be {len(document):,} bytes, more than the {MOST_PAGE_BYTES:,} it may weigh"
        )
    return document


class PageTooLarge(OSError):
    """A page past `MOST_PAGE_BYTES`: not written, and noted as unsaved like any file that could
    not be written."""
