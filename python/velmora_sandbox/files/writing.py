"""Writing the player's files so that neither an interruption nor a full disk leaves one half-written.

A whole file is written under a temporary name beside it and renamed over it; a CSV row goes to
the end of its file whole or not at all; a numbered file is claimed so that two runs never share
it. A temporary file is locked for as long as its writer lives, so the next run into the folder
can tell the leftovers of a killed run from the work of a run going on beside it, and removes
only those.
"""

import contextlib
import errno
import json
import os
import re
import tempfile
import time
from pathlib import Path

try:
    import fcntl
except ImportError:  # Windows, which locks byte ranges instead
    fcntl = None
    import msvcrt

# On Windows no other handle may read or write a locked range: the lock is taken on one byte far
# past any content, which no reader or writer reaches.
_WINDOWS_LOCKED_BYTE = 1 << 62


def _lock(fd: int, *, wait: bool = True) -> None:
    """Locks the open file `fd` for as long as it stays open; OSError if another holds it and
    `wait` is false."""
    if fcntl is not None:
        fcntl.flock(fd, fcntl.LOCK_EX if wait else fcntl.LOCK_EX | fcntl.LOCK_NB)
        return
    position = os.lseek(fd, 0, os.SEEK_CUR)
    os.lseek(fd, _WINDOWS_LOCKED_BYTE, os.SEEK_SET)
    try:
        while True:
            try:
                msvcrt.locking(fd, msvcrt.LK_NBLCK, 1)
                return
            except OSError:
                if not wait:
                    raise
                # msvcrt's own waiting lock gives up after ten seconds; a writer may take longer.
                time.sleep(0.01)
    finally:
        os.lseek(fd, position, os.SEEK_SET)


def _umask() -> int:
    mask = os.umask(0o022)
    os.umask(mask)
    return mask


# A temporary file is created private; the finished file gets the permissions of any new file.
_FILE_MODE = 0o666 & ~_umask()
# What `_temporary` names look like: `.NAME.` and eight random characters, then `.tmp`.
_TEMPORARY = re.compile(r"\..+\.[a-z0-9_]{8}\.tmp")


def _temporary(path: Path) -> tuple[int, str]:
    """A new locked temporary file beside `path`: its descriptor and name. The lock lasts until
    this descriptor is closed, which its writer does once the file has its final name or none."""
    while True:
        fd, name = tempfile.mkstemp(dir=path.parent, prefix=f".{path.name}.", suffix=".tmp")
        _lock(fd)
        if os.fstat(fd).st_nlink:
            return fd, name
        # Swept away as a leftover between its creation and its lock: take another.
        os.close(fd)


class WriterMark:
    """Says that the writer of `path` is alive: a locked temporary file beside it for as long as
    this mark is held (until `release`, or the writer's end however it ends). The next run into
    the folder can so tell a document still being worked on from one a killed run left."""

    def __init__(self, path):
        self._fd, self._name = _temporary(Path(path))

    def release(self) -> None:
        if self._fd is not None:
            with contextlib.suppress(OSError):
                os.unlink(self._name)
            os.close(self._fd)
            self._fd = None


def writer_alive(path) -> bool:
    """Whether a live writer holds `path`: a temporary file of it is there after the leftovers of
    killed writers were removed (`remove_leftovers`)."""
    path = Path(path)
    prefix = f".{path.name}."
    with contextlib.suppress(OSError), os.scandir(path.parent) as entries:
        return any(entry.name.startswith(prefix) and _TEMPORARY.fullmatch(entry.name) for entry in entries)
    return False


def remove_leftovers(folder) -> list[Path]:
    """Removes the temporary files in `folder` whose writer is gone (killed before it could clean
    up); returns them. A file still locked belongs to a live writer and stays."""
    removed = []
    with contextlib.suppress(OSError), os.scandir(folder) as entries:
        candidates = [Path(entry.path) for entry in entries if _TEMPORARY.fullmatch(entry.name)]
    for path in candidates:
        try:
            fd = os.open(path, os.O_RDONLY)
        except OSError:
            continue
        try:
            _lock(fd, wait=False)
            # Unlinked while locked, so a writer that locks it next sees it gone.
            os.unlink(path)
            removed.append(path)
        except OSError:
            pass
        finally:
            os.close(fd)
    return removed


@contextlib.contextmanager
def replacing(path, mode="wb"):
    """A stream for the new content of `path`, which takes its place only once it is complete."""
    path = Path(path)
    fd, temporary = _temporary(path)
    try:
        os.chmod(temporary, _FILE_MODE)
        with open(fd, mode, closefd=False) as stream:
            yield stream
        os.replace(temporary, path)
    except BaseException:
        with contextlib.suppress(OSError):
            os.unlink(temporary)
        raise
    finally:
        os.close(fd)


def json_bytes(document: dict) -> bytes:
    """A document as the sandbox saves it: indented JSON, one trailing newline, UTF-8."""
    return (json.dumps(document, indent=2) + "\n").encode("utf-8")


def write_replacing(path, data: bytes) -> None:
    with replacing(path) as stream:
        stream.write(data)


def _write_all(fd: int, data: bytes) -> None:
    """Writes every byte of `data`: a full disk may take part of a write and refuse the rest."""
    view = memoryview(data)
    while view:
        written = os.write(fd, view)
        if written == 0:
            raise OSError(errno.ENOSPC, os.strerror(errno.ENOSPC))
        view = view[written:]


def _ends_a_line(fd: int, size: int) -> bool:
    return os.pread(fd, 1, size - 1) == b"\n"


def append_whole(path, line: str, header: str) -> int:
    """Appends `line` to the file at `path`, which starts with `header`; returns how many lines
    after the header the file holds up to the end of `line`, which is the row's number.

    A new file appears with its header or not at all. The row is written whole, or what was
    written of it is cut off again and OSError raised: a full disk or a Ctrl-C leaves the file as
    it was. The file is locked while the row goes in, so that the undo cannot cut off another
    run's row and the number counted is this row's.
    """
    path = Path(path)
    head = header.encode("utf-8")
    claim(path, head)
    fd = os.open(path, os.O_RDWR | os.O_APPEND | getattr(os, "O_BINARY", 0))
    try:
        _lock(fd)
        start = os.fstat(fd).st_size
        if start == 0:
            # Emptied, or left empty by a run that could not write the header.
            data = head
        elif not _ends_a_line(fd, start):
            # A row cut short before these rows could undo it: this one starts a line of its own.
            data = b"\n"
        else:
            data = b""
        data += line.encode("utf-8")
        try:
            _write_all(fd, data)
        except BaseException:
            os.ftruncate(fd, start)
            raise
        return os.pread(fd, start + len(data), 0).count(b"\n") - header.count("\n")
    finally:
        os.close(fd)


def claim(path, data: bytes) -> bool:
    """Creates `path` holding `data` unless something of that name exists; False if it does.

    The content is written under a temporary name first and linked to `path`, which fails when
    the name is taken, so the file appears complete or not at all.
    """
    path = Path(path)
    fd, temporary = _temporary(path)
    try:
        os.chmod(temporary, _FILE_MODE)
        _write_all(fd, data)
        try:
            os.link(temporary, path)
            return True
        except FileExistsError:
            return False
        except OSError:
            # A file system without hard links: the name is created exclusively and filled
            # under the lock that appends wait for, and removed again if it cannot be filled.
            try:
                created = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, _FILE_MODE)
            except FileExistsError:
                return False
            try:
                _lock(created)
                _write_all(created, data)
            except BaseException:
                with contextlib.suppress(OSError):
                    os.unlink(path)
                raise
            finally:
                os.close(created)
            return True
    finally:
        with contextlib.suppress(OSError):
            os.unlink(temporary)
        os.close(fd)
