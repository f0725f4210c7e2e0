"""The version of a build: the release, and for a build given a support mailbox other than the
default a local label naming it, `+mailbox.` and the first eight hex digits of the mailbox's
SHA-256. Two flavours then differ in version and file name, so pip replaces one with the other
instead of keeping the first as "already installed", and `--version` names the installed one."""

import hashlib
import os
from pathlib import Path

from flavour_backend import HANDED_ON

DEFAULT_MAILBOX = Path(__file__).with_name("default_support_mailbox.txt").read_text(encoding="utf-8").strip()


def flavour_version(release: str, mailbox: str | None) -> str:
    if mailbox is None or mailbox == DEFAULT_MAILBOX:
        return release
    return f"{release}+mailbox.{hashlib.sha256(mailbox.encode('utf-8')).hexdigest()[:8]}"


def dynamic_metadata(field: str, settings: dict) -> str:
    """scikit-build-core's provider hook: `settings` is `[tool.scikit-build.metadata.version]`."""
    assert field == "version", field
    return flavour_version(settings["release"], os.environ.get(HANDED_ON))
