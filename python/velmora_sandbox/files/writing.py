"""Writing the player's files so that an interruption never leaves one half-written.

A whole file is written under a temporary name beside it and renamed over it; a CSV row goes to
the end of its file in one append; a numbered file is claimed so that two runs never share it.
"""

import contextlib
import json
import os
import tempfile
from pathlib import Path


def _umask() -> int:
    mask = os.umask(0o022)
    os.umask(mask)
    return mask


# A temporary file is created private; the finished file gets the permissions of any new file.
_FILE_MODE = 0o666 & ~_umask()


@contextlib.contextmanager
def replacing(path, mode="wb"):
    """A stream for the new content of `path`, which takes its place only once it is complete."""
    path = Path(path)
    fd, temporary = tempfile.mkstemp(dir=path.parent, prefix=f".{path.name}.", suffix=".tmp")
    try:
        os.chmod(temporary, _FILE_MODE)
        with open(fd, mode) as stream:
            yield stream
        os.replace(temporary, path)
    except BaseException:
        with contextlib.suppress(OSError):
            os.unlink(temporary)
        raise


def json_bytes(document: dict) -> bytes:
    """A document as the sandbox saves it: indented JSON, one trailing newline, UTF-8."""
    return (json.dumps(document, indent=2) + "\n").encode("utf-8")


def write_replacing(path, data: bytes) -> None:
    with replacing(path) as stream:
        stream.write(data)


def append_whole(path, line: str, header: str) -> int:
    """Appends `line` to the file at `path`, starting the file with `header` if it is new, in one
    write each; returns how many lines after the header the file holds up to the end of `line`.

    An append of one small write lands whole at the end of the file even with other writers at
    the same file, and is never cut short by Ctrl-C, which Python handles between writes.
    """
    path = Path(path)
    data = line.encode("utf-8")
    flags = os.O_WRONLY | os.O_APPEND | getattr(os, "O_BINARY", 0)
    try:
        fd = os.open(path, flags | os.O_CREAT | os.O_EXCL, 0o666)
        data = header.encode("utf-8") + data
    except FileExistsError:
        fd = os.open(path, flags)
    try:
        os.write(fd, data)
        end = os.lseek(fd, 0, os.SEEK_CUR)
    finally:
        os.close(fd)
    with path.open("rb") as stream:
        return stream.read(end).count(b"\n") - header.count("\n")


def claim(path, data: bytes) -> bool:
    """Creates `path` holding `data` unless something of that name exists; False if it does.

    The content is written under a temporary name first and linked to `path`, which fails when
    the name is taken, so the file appears complete or not at all.
    """
    path = Path(path)
    fd, temporary = tempfile.mkstemp(dir=path.parent, prefix=f".{path.name}.", suffix=".tmp")
    try:
        os.chmod(temporary, _FILE_MODE)
        with open(fd, "wb") as stream:
            stream.write(data)
        try:
            os.link(temporary, path)
            return True
        except FileExistsError:
            return False
        except OSError:
            # A file system without hard links: create the name exclusively, then fill it.
            try:
                with open(path, "xb") as stream:
                    stream.write(data)
                return True
            except FileExistsError:
                return False
    finally:
        with contextlib.suppress(OSError):
            os.unlink(temporary)
