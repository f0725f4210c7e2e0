"""velmora-sandbox: play a Velmora chase at a simulated table, or plan its base unit."""

import signal

from . import exit_status
from .common import say
from .console import forgiving_output
from .parser import build_parser


def main(argv=None) -> int:
    parser = build_parser()
    args, unknown = parser.parse_known_args(argv)
    if unknown:
        # Told by the command's own parser, so that the hint names the command's help.
        args.parser.error(f"unrecognized arguments: {' '.join(unknown)}")
    with forgiving_output():
        try:
            return args.run(args)
        except KeyboardInterrupt:
            say("interrupted")
            return exit_status.INTERRUPTED


def command() -> int:
    """The `velmora-sandbox` command. Once `main` has answered, everything is shown and saved, so
    a Ctrl-C while the interpreter shuts down is ignored instead of printing a traceback."""
    status = main()
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    return status
