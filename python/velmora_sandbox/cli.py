"""velmora-sandbox: play a Velmora chase at a simulated table, or plan its base unit."""

import argparse
import importlib.metadata
import importlib.util
from pathlib import Path

from . import exit_status
from .chips import compose
from .console import PROG, say
from .interrupts import held_interrupts
from .money import decimals, from_text, show_amount, to_cents
from .tables import PROFILES, find_profile

EXTRA_MODULES = ("matplotlib", "tqdm", "scipy")
INSTALL_EXTRA = 'pip install "velmora[sandbox]" (from a checkout: pip install ".[sandbox]")'

PLAY_EXAMPLES = f"""examples:
  {PROG} play --number 17 --base-unit 1 --balance 100 --goal 10 --max-loss 50
  {PROG} play --number 17 --base-unit 1 --balance 100 --goal 10 --max-loss 50 --seed 8
      plays the chase of seed 8 again, spin for spin (every run prints and saves its seed)
  {PROG} play --number 5 --base-unit 0.5 --balance 50 --goal 5 --max-loss 25 \\
      --table "French Roulette Gold" --json > run.json
  {PROG} play --number 17 --base-unit 1 --balance 100 --goal 10 --max-loss 50 --chases 2000 --reset
      plays 2000 chases, each from 100, and holds them against the exact chance"""

PLAN_EXAMPLES = f"""examples:
  {PROG} plan --balance 100 --goal 10 --max-loss 50
  {PROG} plan --balance 100 --goal 10 --max-loss 50 --table "French Roulette Gold" --seed 8
  {PROG} plan --balance 200 --goal 20 --max-loss 100 --base-units 0.5,1,2 --json"""


def _version() -> str:
    try:
        return importlib.metadata.version("velmora")
    except importlib.metadata.PackageNotFoundError:
        return "(not installed)"


class _Parser(argparse.ArgumentParser):
    def error(self, message):
        # One line, not the usage block: the usage is a --help away.
        self.exit(exit_status.NOT_STARTED, f"{self.prog}: error: {message} (see {self.prog} --help)\n")


def _number(text: str):
    try:
        return from_text(text)
    except ValueError as error:
        raise argparse.ArgumentTypeError(str(error)) from None


def amount(*, positive: bool, cents_only: bool = True):
    def parse(text: str):
        value = _number(text)
        if positive and not value > 0:
            raise argparse.ArgumentTypeError(f"must be more than 0, not {text}")
        if not value >= 0:
            raise argparse.ArgumentTypeError(f"must not be negative, not {text}")
        if cents_only and decimals(value) > 2:
            raise argparse.ArgumentTypeError(f"{text} has more than two decimals; the table deals in whole cents")
        return value

    return parse


def lucky_number(text: str) -> int:
    try:
        number = int(text)
    except ValueError:
        number = None
    if number is None or not 1 <= number <= 36:
        raise argparse.ArgumentTypeError(f"must be a whole number from 1 to 36, not {text!r}")
    return number


def base_unit_list(text: str) -> list:
    parse = amount(positive=True, cents_only=False)
    units = [parse(part) for part in text.split(",") if part.strip()]
    if not units:
        raise argparse.ArgumentTypeError("give at least one base unit, such as 0.5,1,2")
    return units


def chase_count(text: str) -> int:
    try:
        value = int(text)
    except ValueError:
        value = 0
    if value < 1:
        raise argparse.ArgumentTypeError(f"must be a whole number of 1 or more, not {text!r}")
    return value


def seed(text: str) -> int:
    try:
        value = int(text)
    except ValueError:
        value = -1
    if value < 0:
        raise argparse.ArgumentTypeError(f"must be a whole number of 0 or more, not {text!r}")
    return value


def table_name(text: str) -> str:
    try:
        return find_profile(text).table
    except ValueError as error:
        raise argparse.ArgumentTypeError(str(error)) from None


TABLES = ", ".join(repr(name) for name in PROFILES)


def add_common(parser: argparse.ArgumentParser, what: str) -> None:
    """The starting balance, the two limits and the table, the same for playing and planning."""
    parser.add_argument("--balance", type=amount(positive=True), required=True, help="money the player sits down with")
    parser.add_argument("--goal", type=amount(positive=False), required=True, help="profit that ends the chase as won")
    parser.add_argument(
        "--max-loss", type=amount(positive=False), required=True, help="the most the player is willing to lose"
    )
    parser.add_argument(
        "--table", type=table_name, default=None, help=f"table to sit at: {TABLES} (default: the first)"
    )
    parser.add_argument(
        "--out",
        type=Path,
        default=Path("sandbox-out"),
        help=f"folder for {what} (created if missing; default: %(default)s)",
    )
    parser.add_argument(
        "--json", action="store_true", help="print one JSON document with everything shown and saved, and nothing else"
    )


def build_parser() -> argparse.ArgumentParser:
    formatter = argparse.RawDescriptionHelpFormatter
    parser = _Parser(
        prog=PROG,
        formatter_class=formatter,
        epilog=exit_status.HELP,
        description="Play a Velmora chase at a simulated roulette table, or plan its base unit, without a casino.",
    )
    parser.add_argument("--version", action="version", version=f"{PROG} {_version()}")
    commands = parser.add_subparsers(dest="command", required=True, metavar="{play,plan}")

    play = commands.add_parser(
        "play",
        help="play one chase at a simulated single-zero table",
        formatter_class=formatter,
        epilog=f"{PLAY_EXAMPLES}\n\n{exit_status.HELP}",
        description="Play one chase of the Velmora strategy at a simulated single-zero table: "
        "one line per spin, then the verdict and why the chase stopped. The record, "
        "balance history, mail and chart are saved, with the run's settings and seed, "
        "and the strategy's final balance is checked against the table's own "
        "ledger.",
    )
    play.add_argument("--number", type=lucky_number, required=True, help="lucky number, 1 to 36")
    play.add_argument(
        "--base-unit", type=amount(positive=True), required=True, help="stake of every spin, in whole cents"
    )
    add_common(play, "records, run settings, balance history, mail and charts")
    play.add_argument(
        "--seed", type=seed, default=None, help="seed of the wheel; the same seed plays the same spins again"
    )
    play.add_argument(
        "--live-stats", action="store_true", help="show the live graph: its PNG is redrawn as the chase goes on"
    )
    play.add_argument(
        "--light-checks",
        type=seed,
        default=0,
        metavar="N",
        help="the table light is on for the first N checks (the chase waits)",
    )
    play.add_argument(
        "--chases",
        type=chase_count,
        default=None,
        metavar="N",
        help="play N chases in a row, each from the balance the last one left, and "
        "hold them against the exact chance; the seed is the series' seed",
    )
    play.add_argument("--reset", action="store_true", help="with --chases: start every chase from --balance")
    play.set_defaults(run=lambda args: run_play(play, args), parser=play)

    plan = commands.add_parser(
        "plan",
        help="choose a base unit for a balance, goal and loss limit",
        formatter_class=formatter,
        epilog=f"{PLAN_EXAMPLES}\n\n{exit_status.HELP}",
        description="For each candidate base unit: the strategy's estimate of the chance to "
        "reach the goal (10000 simulated chases) with its 95%% interval, the exact "
        "chance, the expected net result and the expected number of spins; then the "
        "base unit the strategy itself chooses. The plan is saved as JSON and drawn "
        "as a chart, with a chart of how a chase with the chosen base unit ends.",
    )
    add_common(plan, "the plan and its chart")
    plan.add_argument(
        "--base-units",
        type=base_unit_list,
        default=None,
        help="candidates, comma-separated (default: the table's base units)",
    )
    plan.add_argument(
        "--seed", type=seed, default=None, help="seed of the simulated chases; the same seed gives the same estimates"
    )
    plan.set_defaults(run=lambda args: run_plan(plan, args), parser=plan)
    return parser


def velmora():
    from .strategy_module import load_velmora

    with held_interrupts():  # it imports numpy
        return load_velmora()


def missing_extra() -> str | None:
    """The first package of the sandbox extra that is not installed, if any. It is looked up,
    not imported: an import can fail for other reasons, a Ctrl-C among them."""
    for name in EXTRA_MODULES:
        if importlib.util.find_spec(name) is None:
            return name
    return None


def _check_extra() -> int | None:
    missing = missing_extra()
    if missing is None:
        return None
    say(f"{missing} is not installed; the sandbox needs its extra: {INSTALL_EXTRA}")
    return exit_status.NOT_STARTED


def refusal(profile, base_unit, balance, max_loss) -> str | None:
    """Why a chase with these amounts would be meaningless at this table, or None."""
    try:
        compose(to_cents(base_unit), profile.chip_cents)
    except ValueError as error:
        return f"argument --base-unit: at table {profile.table!r} {error}"
    if round(base_unit, 2) > profile.straight_up_max:
        return (
            f"argument --base-unit: {show_amount(base_unit)} is above the straight-up maximum "
            f"of {show_amount(profile.straight_up_max)} at table {profile.table!r}, so the "
            "strategy would place no bet"
        )
    if max_loss > balance:
        return (
            f"argument --max-loss: {show_amount(max_loss)} is more than the balance of "
            f"{show_amount(balance)}; the table takes no chips the player does not have"
        )
    return None


def run_play(parser, args) -> int:
    profile = find_profile(args.table)
    refused = refusal(profile, args.base_unit, args.balance, args.max_loss)
    if refused:
        parser.error(refused)
    if args.reset and args.chases is None:
        parser.error("argument --reset: only with --chases")
    if args.chases is not None and args.live_stats:
        parser.error("argument --live-stats: not with --chases; play one of its chases again by its seed to watch it")
    status = _check_extra()
    if status is not None:
        return status
    # The commands import the compiled libraries, which must not be interrupted halfway.
    if args.chases is not None:
        with held_interrupts():
            from .series_command import series_command

        return series_command(parser, args, profile)
    with held_interrupts():
        from .commands import play_command

    return play_command(parser, args, profile)


def run_plan(parser, args) -> int:
    status = _check_extra()
    if status is not None:
        return status
    with held_interrupts():
        from .commands import plan_command
    return plan_command(parser, args, find_profile(args.table))


def main(argv=None) -> int:
    from .console import forgiving_output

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
