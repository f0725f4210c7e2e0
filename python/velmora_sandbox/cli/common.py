"""What the commands share: telling the player, loading the strategy, the sandbox extra, a run's
seed, and ending a command with the status its results earned.

The commands import this module and never the parser, so that the command layer has no cycle.
"""

import contextlib
import importlib.util
import secrets
import sys

from . import exit_status

PROG = "velmora-sandbox"
EXTRA_MODULES = ("matplotlib", "tqdm", "scipy")
INSTALL_EXTRA = 'pip install "velmora[sandbox]" (from a checkout: pip install ".[sandbox]")'


def say(message: str) -> None:
    print(f"{PROG}: {message}", file=sys.stderr, flush=True)


def velmora():
    from ..table.strategy import load_velmora

    return load_velmora()


def missing_extra() -> str | None:
    """The first module of the sandbox extra that is not installed, if any (found, not imported:
    each is imported where it is used)."""
    for name in EXTRA_MODULES:
        if importlib.util.find_spec(name) is None:
            return name
    return None


def check_extra() -> int | None:
    """None when the sandbox extra is there; otherwise says what to install and gives the status."""
    missing = missing_extra()
    if missing is None:
        return None
    say(f"{missing} is not installed; the sandbox needs its extra: {INSTALL_EXTRA}")
    return exit_status.NOT_STARTED


def chosen_seed(args) -> int:
    return args.seed if args.seed is not None else secrets.randbits(32)


def shown(args):
    """The command's `print` for what the player reads: nothing at all with --json, whose
    document is the whole of standard output."""
    return (lambda line: None) if args.json else print


def finish(unsaved, checks_agree: bool) -> int:
    for problem in unsaved:
        say(problem)
    if unsaved or not checks_agree:
        return exit_status.CHECK_OR_SAVE_FAILED
    return exit_status.OK


def run_unsaved(work, save, *, what, files):
    """Runs the work behind a plan or a series, then `save(result)`, which shows it and writes
    its files, the claimed document last.

    Until `save` is done, an interrupt or a failure of the work removes whatever of `files` is
    there, the claimed document among them (a half-done plan or series has nothing worth
    keeping), and says so in one line. Returns what `save` returns and None, or None and the
    status.
    """
    try:
        try:
            result = work()
        except Exception as error:
            return None, _abandon(files, exit_status.FAILED, f"the {what} failed: {type(error).__name__}: {error}")
        return save(result), None
    except KeyboardInterrupt:
        return None, _abandon(
            files, exit_status.INTERRUPTED, f"interrupted: the {what} did not finish and nothing was saved"
        )


def _abandon(files, status, message):
    for path in files:
        with contextlib.suppress(OSError):
            path.unlink()
    say(message)
    return status
