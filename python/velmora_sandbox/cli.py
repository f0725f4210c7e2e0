"""velmora-sandbox: play a Velmora chase at a simulated table, or plan its base unit."""
import argparse
import sys
from pathlib import Path

from .chips import compose
from .money import decimals, from_text, to_cents
from .tables import PROFILES, find_profile

DEFAULT_BASE_UNITS = "0.1,0.2,0.5,1,2,5"


class _Parser(argparse.ArgumentParser):
    def error(self, message):
        # One line, not the usage block: the usage is a --help away.
        self.exit(2, f"{self.prog}: error: {message}\n")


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
            raise argparse.ArgumentTypeError(
                f"{text} has more than two decimals; the table deals in whole cents")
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


def add_chase_limits(parser: argparse.ArgumentParser) -> None:
    """The starting balance and the two limits, the same for playing and for planning."""
    parser.add_argument("--balance", type=amount(positive=True), required=True,
                        help="starting balance")
    parser.add_argument("--goal", type=amount(positive=False), required=True,
                        help="profit that ends the chase as won")
    parser.add_argument("--max-loss", type=amount(positive=False), required=True,
                        help="largest drop below the starting balance")


def build_parser() -> argparse.ArgumentParser:
    parser = _Parser(prog="velmora-sandbox",
                     description="Play a Velmora chase at a simulated table, or plan its base unit.")
    commands = parser.add_subparsers(dest="command", required=True, metavar="{play,plan}")

    play = commands.add_parser(
        "play", help="play one live chase at a simulated single-zero table",
        description="Play one live chase of Velmora_Strategy at a simulated single-zero table, "
                    "then check the strategy's final balance against the table's ledger.")
    play.add_argument("--number", type=lucky_number, required=True, help="lucky number, 1 to 36")
    play.add_argument("--base-unit", type=amount(positive=True), required=True,
                      help="stake of every spin, in whole cents")
    add_chase_limits(play)
    play.add_argument("--table", type=table_name, default=None,
                      help="table profile: " + ", ".join(repr(name) for name in PROFILES)
                           + " (default: the first)")
    play.add_argument("--seed", type=seed, default=None, help="seed of the wheel, to replay a chase")
    play.add_argument("--live-stats", action="store_true",
                      help="let the strategy drive the live graph (its PNG is redrawn as it plays)")
    play.add_argument("--light-checks", type=seed, default=0, metavar="N",
                      help="the table light answers 'on' to the first N checks")
    play.add_argument("--out", type=Path, default=Path("sandbox-out"),
                      help="folder for records, balance lists, mail and charts (default: %(default)s)")
    play.set_defaults(run=lambda args: run_play(play, args))

    plan = commands.add_parser(
        "plan", help="choose a base unit for a balance, goal and loss limit",
        description="Score candidate base units with Velmora_Percentage and the exact chance, and "
                    "let Velmora_Optimal_Base_Unit choose among them.")
    add_chase_limits(plan)
    plan.add_argument("--base-units", type=base_unit_list, default=base_unit_list(DEFAULT_BASE_UNITS),
                      help=f"candidates, comma-separated (default: {DEFAULT_BASE_UNITS})")
    plan.add_argument("--seed", type=seed, default=None,
                      help="seed of the process-wide generator the estimates draw from")
    plan.add_argument("--out", type=Path, default=Path("sandbox-out"),
                      help="folder for the chart (default: %(default)s)")
    plan.set_defaults(run=run_plan)
    return parser


def _velmora():
    from .strategy_module import load_velmora
    return load_velmora()


def _fail(message: str) -> int:
    print(f"velmora-sandbox: {message}", file=sys.stderr)
    return 1


def run_play(parser, args) -> int:
    from .play import play_chase, summary_lines

    profile = find_profile(args.table)
    try:
        compose(to_cents(args.base_unit), profile.chip_cents)
    except ValueError as error:
        parser.error(f"argument --base-unit: at table {profile.table!r} {error}")
    try:
        velmora = _velmora()
        report = play_chase(velmora, profile, number=args.number, base_unit=args.base_unit,
                            balance=args.balance, goal=args.goal, max_loss=args.max_loss,
                            out_dir=args.out, seed=args.seed, live_stats=args.live_stats,
                            light_checks=args.light_checks)
    except Exception as error:
        return _fail(f"the chase failed: {type(error).__name__}: {error}")
    for line in summary_lines(report):
        print(line)
    return 0 if report.agrees else 1


def run_plan(args) -> int:
    from .outputs import plan_chart_path
    from .plan import choice_lines, plan_base_unit, plan_steps, table_lines
    from .plan_chart import draw_plan
    from .progress import ProgressBar

    profile = find_profile(None)
    print(f"Velmora plan: balance {args.balance}, goal {args.goal}, max loss {args.max_loss}, "
          f"base units {', '.join(map(str, args.base_units))}", flush=True)
    progress = ProgressBar(plan_steps(args.base_units, args.balance, args.goal, args.max_loss))
    try:
        velmora = _velmora()
        report = plan_base_unit(velmora, profile, balance=args.balance, goal=args.goal,
                                max_loss=args.max_loss, base_units=args.base_units,
                                seed=args.seed, progress=progress)
    except Exception as error:
        progress.close()
        return _fail(f"the plan failed: {type(error).__name__}: {error}")
    progress.close()
    chart = plan_chart_path(args.out)
    draw_plan(report, chart)
    print(f"Seed {report.seed}; each estimate is the share of 10000 simulated chases that reach "
          f"the goal")
    for line in table_lines(report) + choice_lines(report):
        print(line)
    print(f"Chart: {chart}")
    return 0 if report.consistent else 1


def main(argv=None) -> int:
    parser = build_parser()
    args = parser.parse_args(argv)
    return args.run(args)
