"""What the commands share: telling the player, loading the strategy, a run's seed, and ending a
command with the status its results earned.

The commands import this module and never the parser, so that the command layer has no cycle.
"""

import contextlib
import secrets
import sys

from ..files.interrupts import SAVING_FIRST, InterruptHold, held_interrupts
from . import exit_status

PROG = "velmora-sandbox"


def say(message: str) -> None:
    print(f"{PROG}: {message}", file=sys.stderr, flush=True)


def velmora():
    from ..table.strategy import load_velmora

    with held_interrupts():  # it imports numpy, which must not be interrupted halfway
        return load_velmora()


def claimed(parser, folder, take):
    """`take()`'s files in `folder`, claimed as every command claims them (`runs.saving.claim`),
    and the Ctrl-C hold to hand on; an unusable `--out` is the parser's error."""
    from ..files.numbered import OutputFolderError
    from ..runs.saving import claim

    try:
        return claim(folder, take)
    except OutputFolderError as error:
        parser.error(f"argument --out: {error}")


def chosen_seed(args) -> int:
    return args.seed if args.seed is not None else secrets.randbits(32)


def shown(args):
    """The command's `print` for what the player reads: nothing at all with --json, whose
    document is the whole of standard output."""
    return (lambda line: None) if args.json else print


def page_wanted(args) -> bool:
    """Every plan and series saves its page; with --json, whose document is all a script asked
    for, only when the player asks for it."""
    return not args.json or args.page or args.open


def open_page(path) -> None:
    """Opens a saved page in the player's web browser (`webbrowser` honours $BROWSER)."""
    if path is None:
        return
    import webbrowser
    from pathlib import Path

    if not webbrowser.open(Path(path).resolve().as_uri()):
        say(f"could not open a web browser; open {path} in one")


def finish(unsaved, checks_agree: bool) -> int:
    for problem in unsaved:
        say(problem)
    if unsaved or not checks_agree:
        return exit_status.CHECK_OR_SAVE_FAILED
    return exit_status.OK


def run_then_save(work, save, *, what, files, claiming=None):
    """Runs the work behind a plan or a series, then `save(result)`, which shows it and writes
    its files, the claimed document last.

    An interrupt or a failure of the work removes whatever of `files` is there, the claimed
    document among them (a half-done plan has nothing worth keeping, and a series keeps what it
    played by returning it), and says so in one line. `save` runs with Ctrl-C held, so that its
    files are written whole. `claiming` is the hold taken before the files were claimed, which
    is released here, inside the part that cleans up.

    Returns what `save` returned, whether a Ctrl-C came while saving, and None; or None, False
    and the status.
    """
    saving = InterruptHold(SAVING_FIRST)
    try:
        try:
            if claiming is not None and claiming.release():
                raise KeyboardInterrupt
            result = work()
            saving.start()
        except Exception as error:
            return (
                None,
                False,
                abandon(files, exit_status.FAILED, f"the {what} failed: {type(error).__name__}: {error}"),
            )
    except KeyboardInterrupt:
        return (
            None,
            False,
            abandon(files, exit_status.INTERRUPTED, f"interrupted: the {what} did not finish and nothing was saved"),
        )
    try:
        saved = save(result)
    finally:
        interrupted = saving.release()
    return saved, interrupted, None


def abandon(files, status, message):
    """Removes whatever of `files` is there and says `message`; returns `status`. A second Ctrl-C
    cannot stop it halfway: the command is ending anyway."""
    cleaning = InterruptHold()
    cleaning.start()
    try:
        for path in files:
            with contextlib.suppress(OSError):
                path.unlink()
        say(message)
    finally:
        cleaning.release()
    return status
