"""velmora-sandbox: play a Velmora chase at a simulated table, or plan its base unit.

`command` is the console entry point. It imports only what it needs to answer a Ctrl-C before
the rest of the sandbox loads; the parser and the commands come after, so that a Ctrl-C while
they load is one line and status 130 like any other.
"""

import importlib.util
import signal
import sys

from . import exit_status


def say(message: str) -> None:
    from .common import say  # imported only now, as the module's docstring says

    say(message)


def refused_without_extra() -> int | None:
    """Says in one line what to install, and gives the status, when a package of the sandbox extra
    is missing. Checked before a command's modules load, since they import the extra's packages
    as they load; each package is found, not imported, so that the check costs no start-up time."""
    for name in ("matplotlib", "scipy", "tqdm"):
        try:
            missing = importlib.util.find_spec(name) is None
        except (ImportError, ValueError):  # a broken install, or one hidden from this interpreter
            missing = True
        if missing:
            say(
                f'{name} is not installed; the sandbox needs its extra: pip install "velmora[sandbox]" '
                '(from a checkout: pip install ".[sandbox]")'
            )
            return exit_status.NOT_STARTED
    return None


def main(argv=None) -> int:
    from .console import forgiving_output
    from .parser import build_parser

    with forgiving_output():
        parser = build_parser()
        if not (sys.argv[1:] if argv is None else argv):
            parser.print_help()  # a bare command asks what there is to do
            return exit_status.OK
        args, unknown = parser.parse_known_args(argv)
        if unknown:
            # Told by the command's own parser, so that the hint names the command's help.
            args.parser.error(f"unrecognized arguments: {' '.join(unknown)}")
        status = refused_without_extra()
        if status is not None:
            return status
        try:
            return args.run(args)
        except KeyboardInterrupt:
            say("interrupted")
            return exit_status.INTERRUPTED


def command() -> int:
    try:
        status = main()
    except KeyboardInterrupt:
        say("interrupted")
        status = exit_status.INTERRUPTED
    # Once `main` has answered, everything is shown and saved, so a Ctrl-C while the interpreter
    # shuts down is ignored instead of printing a traceback.
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    return status
