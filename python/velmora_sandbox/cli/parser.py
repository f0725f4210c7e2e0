"""The parser of velmora-sandbox: its options, their checks, the help and its examples.

A command's module is imported only once the command is chosen, so that `--help` and a wrong
option cost no more than the parser.
"""

import argparse
import importlib
import sys
from pathlib import Path

from ..files.interrupts import held_interrupts
from ..money import decimals, from_cents, from_text, to_cents
from ..rules import BET_KIND_NAMES, COMPARED_SYSTEMS, LARGEST_AMOUNT, MOST_CHASES, RUNS_PER_ESTIMATE
from ..table.profiles import PROFILES, find_profile
from . import exit_status
from .common import PROG

PLAY_EXAMPLES = f"""examples:
  {PROG} play --number 17 --base-unit 1 --balance 100 --goal 10 --max-loss 50
  {PROG} play --number 17 --base-unit 1 --balance 100 --goal 10 --max-loss 50 --seed 8
      plays the chase of seed 8 again, spin for spin (every run prints and saves its seed)
  {PROG} play --number 5 --base-unit 0.5 --balance 50 --goal 5 --max-loss 25 \\
      --table "French Roulette Gold" --json > run.json
  {PROG} play --number 17 --base-unit 1 --balance 100 --goal 10 --max-loss 50 --chases 2000 --reset
      plays 2000 chases, each from 100, and holds them against the exact chance"""

MAIN_EXAMPLES = f"""examples:
  {PROG} play --number 17 --base-unit 1 --balance 100 --goal 10 --max-loss 50
      plays one chase; {PROG} play --help has more examples
  {PROG} plan --balance 100 --goal 10 --max-loss 50
      scores the table's base units for that balance, goal and max loss
  {PROG} play --number 17 --base-unit 1 --balance 100 --goal 10 --max-loss 50 --chases 2000 --reset
      plays 2000 chases and holds them against the exact forecast of the series
  {PROG} budget --balance 100 --at-least 80 --at-most-loss 15
      searches the goals, max losses and base units that reach the goal at least 80% of the time
      and hit the loss limit at most 15%
  {PROG} compare --balance 100 --goal 10 --max-loss 50
      solves the classic betting systems beside Velmora exactly and ranks them"""

COMPARE_EXAMPLES = f"""examples:
  {PROG} compare --balance 100 --goal 10 --max-loss 50
  {PROG} compare --balance 100 --goal 10 --max-loss 50 --table "American Roulette"
      the same at a double-zero wheel, with what the second zero costs each system
  {PROG} compare --balance 100 --goal 10 --max-loss 50 --systems martingale,labouchere --line 1,1,2 --json
  {PROG} compare --balance 100 --goal 10 --max-loss 50 --system-file docs/example_system.py
      adds a system of your own (docs/example_system.py shows how one is written)"""

PLAN_EXAMPLES = f"""examples:
  {PROG} plan --balance 100 --goal 10 --max-loss 50
  {PROG} plan --balance 100 --goal 10 --max-loss 50 --table "French Roulette Gold" --seed 8
  {PROG} plan --balance 200 --goal 20 --max-loss 100 --base-units 0.5,1,2 --json
  {PROG} plan --balance 100 --goal 10 --max-loss 50 --sweep
      every whole-cent base unit the table takes, the best, the cheapest with the same chance, and a chart
  {PROG} plan --balance 100 --goal 10 --max-loss 50 --series 1000
      forecasts 1000 chases in a row with the chosen base unit, exactly, without playing them"""


BUDGET_EXAMPLES = f"""examples:
  {PROG} budget --balance 100 --at-least 80 --at-most-loss 15
      searches goals of 2% to 50% of the balance, max losses of 10% to 100% and every whole-cent base unit
  {PROG} budget --balance 100 --at-least 70 --at-most-loss 25 --goals 5,10,20 --max-losses 20:60:10 --most-cost 0.5
  {PROG} budget --balance 200 --at-least 60 --at-most-loss 30 --base-units 1,2,5 --most-spins 30 --json"""


def _version() -> str:
    """The installed version and the support mailbox its build baked into the live run's mail."""
    import importlib.metadata

    try:
        distribution = importlib.metadata.distribution("velmora")
    except importlib.metadata.PackageNotFoundError:
        return "(not installed)"
    mailbox = (distribution.read_text("support_mailbox.txt") or "unknown").strip()
    return f"{distribution.version} (support mailbox {mailbox})"


class _Version(argparse.Action):
    """`--version`, its text read only when asked for: reading the package's metadata takes longer
    than building all of the parser."""

    def __init__(self, option_strings, dest=argparse.SUPPRESS, default=argparse.SUPPRESS, help=None):
        super().__init__(option_strings, dest=dest, default=default, nargs=0, help=help)

    def __call__(self, parser, namespace, values, option_string=None):
        parser._print_message(f"{PROG} {_version()}\n", sys.stdout)
        parser.exit()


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
        if value > LARGEST_AMOUNT:
            raise argparse.ArgumentTypeError(
                f"must be at most {LARGEST_AMOUNT:,}, not {text}: beyond it a balance cannot be held to the cent"
            )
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
    """The candidates in the order given, each once (1, 1.0 and 1.00 are one base unit)."""
    parse = amount(positive=True, cents_only=False)
    if not text.replace(",", "").strip():
        raise argparse.ArgumentTypeError("give at least one base unit, such as 0.5,1,2")
    units = []
    for part in text.split(","):
        if not part.strip():
            raise argparse.ArgumentTypeError(f"an empty item in {text!r}; give amounts such as 0.5,1,2")
        if (unit := parse(part)) not in units:
            units.append(unit)
    return units


def chase_count(text: str) -> int:
    try:
        value = int(text)
    except ValueError:
        value = 0
    if value < 1:
        raise argparse.ArgumentTypeError(f"must be a whole number of 1 or more, not {text!r}")
    if value > MOST_CHASES:
        raise argparse.ArgumentTypeError(f"must be at most {MOST_CHASES:,}, not {text}")
    return value


def percent_level(text: str) -> float:
    """A percentage strictly between 0 and 100, as a share of 1."""
    try:
        value = float(text)
    except ValueError:
        value = 0.0
    if not 0 < value < 100:
        raise argparse.ArgumentTypeError(f"must be a percentage above 0 and below 100, not {text!r}")
    return value / 100


def amount_list(text: str) -> list:
    """Amounts given one by one (5,10,20) or as a range from:to:step (10:50:10), whole cents."""
    parse = amount(positive=True)
    parts = text.split(":")
    if len(parts) == 3:
        first, last, step = (to_cents(parse(part)) for part in parts)
        if last < first:
            raise argparse.ArgumentTypeError(f"the range {text} ends below its start")
        if (last - first) // step > 1000:
            raise argparse.ArgumentTypeError(f"the range {text} holds more than 1,000 amounts")
        return [from_cents(cents) for cents in range(first, last + 1, step)]
    values = []
    for part in text.split(","):
        if part.strip() and (value := parse(part)) not in values:
            values.append(value)
    if not values:
        raise argparse.ArgumentTypeError("give at least one amount, such as 5,10,20 or 5:50:5")
    return sorted(values)


def seed(text: str) -> int:
    try:
        value = int(text)
    except ValueError:
        value = -1
    if value < 0:
        raise argparse.ArgumentTypeError(f"must be a whole number of 0 or more, not {text!r}")
    return value


def output_folder(text: str) -> Path:
    if not text.strip():
        # An empty name would mean the current folder, which is seldom what was meant.
        raise argparse.ArgumentTypeError("give a folder, such as sandbox-out (. for the current folder)")
    return Path(text)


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
        type=output_folder,
        default=Path("sandbox-out"),
        help=f"folder for {what} (created if missing; default: %(default)s)",
    )
    parser.add_argument(
        "--json", action="store_true", help="print one JSON document with everything shown and saved, and nothing else"
    )


def add_page_options(parser: argparse.ArgumentParser, what: str) -> None:
    """The page saved beside the document, which opens from the file system in any browser."""
    parser.add_argument(
        "--page",
        action="store_true",
        help=f"with --json, save {what} page too (without --json it is always saved)",
    )
    parser.add_argument(
        "--open", action="store_true", help=f"open {what} page in the web browser once it is saved (implies --page)"
    )


def _command(name: str):
    """`args.run` of a command: runs `cli/<name>.py`'s `run(parser, args)`, imported only now."""

    def run(args) -> int:
        with held_interrupts():  # the command's modules import the compiled libraries
            command = importlib.import_module(f".{name}", __package__)
        return command.run(args.parser, args)

    return run


def build_parser() -> argparse.ArgumentParser:
    formatter = argparse.RawDescriptionHelpFormatter
    parser = _Parser(
        prog=PROG,
        formatter_class=formatter,
        epilog=f"{MAIN_EXAMPLES}\n\n{exit_status.HELP}",
        description="Play a Velmora chase at a simulated roulette table, plan its base unit, or compare it with "
        "the classic betting systems, without a casino: see how often a chase reaches its goal and what it "
        "costs on average, before playing for real.",
    )
    parser.add_argument("--version", action=_Version, help="show the program's version number and exit")
    commands = parser.add_subparsers(dest="command", required=True, metavar="{play,plan,budget,compare}")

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
        "--live-stats",
        action="store_true",
        help="keep the chart file up to date while the chase is played (about twice a second), so that "
        "an image viewer showing it follows the chase; without it the chart is drawn once, at the end",
    )
    play.add_argument(
        "--light-checks",
        type=seed,
        default=0,
        metavar="N",
        help="for trying out the waiting: the table reports its light on (a pause, as between games) "
        "for the first N times the strategy asks, and the chase waits through them",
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
    add_page_options(play, "with --chases, the series'")
    play.set_defaults(run=_command("play"), parser=play)

    plan = commands.add_parser(
        "plan",
        help="choose a base unit for a balance, goal and loss limit",
        formatter_class=formatter,
        epilog=f"{PLAN_EXAMPLES}\n\n{exit_status.HELP}",
        description="For each candidate base unit: the strategy's estimate of the chance to "
        f"reach the goal ({RUNS_PER_ESTIMATE} simulated chases) with its 95% interval, the exact "
        "chance, the expected net result and the expected number of spins; then the "
        "base unit the strategy itself chooses. The plan is saved as JSON and drawn "
        "as a chart, with a chart of how a chase with the chosen base unit ends. "
        "A play's ceiling is the most often any play with its expected net could reach the goal: it "
        "ends at least the goal up when it reaches it and at most the max loss down otherwise, so "
        "the chance is at most (max loss + expected net) / (goal + max loss).",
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
    plan.add_argument(
        "--series",
        type=chase_count,
        default=None,
        metavar="N",
        help="also forecast, exactly, a series of N chases with the chosen base unit, each from the "
        "balance the last one left (how often the goal is reached, the chance the series is cut short, "
        "the final bankroll), without playing it",
    )
    plan.add_argument("--reset", action="store_true", help="with --series: every chase starts from --balance")
    plan.add_argument(
        "--sweep",
        action="store_true",
        help="show every whole-cent base unit the table takes, solved exactly, against the table's "
        "candidates, and draw them (the best is mentioned anyway when it beats the candidates)",
    )
    plan.add_argument(
        "--risk-level",
        type=percent_level,
        default=0.95,
        metavar="PERCENT",
        help="the level of the value at risk and the expected shortfall of a chase's net result, and of "
        "a series' with --series (default: 95)",
    )
    plan.add_argument(
        "--stake-unit",
        type=amount(positive=True),
        default=None,
        help="the best play bets whole multiples of this (default: the table's smallest base unit, "
        "or the smallest whose solve keeps to the budget)",
    )
    add_page_options(plan, "the plan's")
    plan.set_defaults(run=_command("plan"), parser=plan)

    budget = commands.add_parser(
        "budget",
        help="search goals, max losses and base units for those that meet a chance and a risk",
        formatter_class=formatter,
        epilog=f"{BUDGET_EXAMPLES}\n\n{exit_status.HELP}",
        description="Planning backwards: every goal, max loss and base unit of the ranges given (or the "
        "defaults) solved exactly; the settings that meet the constraints, the frontier among them (none "
        "beaten on chance, expected cost and loss-limit chance at once), the cheapest, and a heat map of the "
        "chance over goal x max loss at its base unit. When nothing meets them, says so and what comes "
        "closest. A search too large for its limits is refused, saying which limit.",
    )
    budget.add_argument("--balance", type=amount(positive=True), required=True, help="money the player sits down with")
    budget.add_argument(
        "--at-least",
        type=percent_level,
        required=True,
        metavar="PERCENT",
        help="the least chance to reach the goal, in percent",
    )
    budget.add_argument(
        "--at-most-loss",
        type=percent_level,
        default=1.0,
        metavar="PERCENT",
        help="the most chance to hit the loss limit, in percent (default: any)",
    )
    budget.add_argument(
        "--most-cost", type=amount(positive=False), default=None, help="the most expected loss a chase, in the currency"
    )
    budget.add_argument(
        "--most-spins", type=chase_count, default=None, metavar="N", help="the most spins a chase takes on average"
    )
    budget.add_argument(
        "--goals",
        type=amount_list,
        default=None,
        help="goals to search, 5,10,20 or from:to:step (default: 2%% to 50%% of the balance)",
    )
    budget.add_argument(
        "--max-losses",
        type=amount_list,
        default=None,
        help="max losses to search, as --goals (default: 10%% to 100%% of the balance)",
    )
    budget.add_argument(
        "--base-units",
        type=amount_list,
        default=None,
        help="base units to search (default: every whole-cent amount the table takes that fits)",
    )
    budget.add_argument(
        "--table", type=table_name, default=None, help=f"table to sit at: {TABLES} (default: the first)"
    )
    budget.add_argument(
        "--out",
        type=output_folder,
        default=Path("sandbox-out"),
        help="folder for the search and its heat map (created if missing; default: %(default)s)",
    )
    budget.add_argument(
        "--json", action="store_true", help="print one JSON document with everything shown and saved, and nothing else"
    )
    budget.set_defaults(run=_command("budget"), parser=budget)

    add_compare(commands, formatter)
    return parser


def system_list(text: str) -> list[str]:
    keys = []
    for part in text.split(","):
        key = part.strip().casefold()
        if not key:
            continue
        if key not in COMPARED_SYSTEMS:
            raise argparse.ArgumentTypeError(
                f"no system {part.strip()!r}; the systems are {', '.join(COMPARED_SYSTEMS)}"
            )
        if key not in keys:
            keys.append(key)
    if not keys:
        raise argparse.ArgumentTypeError("give at least one system, such as martingale,fibonacci")
    return keys


def unit_line(text: str) -> list[int]:
    try:
        line = [int(part) for part in text.split(",") if part.strip()]
    except ValueError:
        line = []
    if not line or min(line) < 1:
        raise argparse.ArgumentTypeError(f"give whole numbers of units of 1 or more, such as 1,2,3, not {text!r}")
    return line


def bet_kind(text: str) -> str:
    names = list(BET_KIND_NAMES.values())
    wanted = " ".join(text.replace("-", " ").split()).casefold()
    for name in names:
        if name.replace("-", " ") == wanted:
            return name
    raise argparse.ArgumentTypeError(f"no bet kind {text!r}; the kinds are {', '.join(names)}")


def add_compare(commands, formatter) -> None:
    compare = commands.add_parser(
        "compare",
        help="compare the classic betting systems with Velmora, solved exactly",
        formatter_class=formatter,
        epilog=f"{COMPARE_EXAMPLES}\n\n{exit_status.HELP}",
        description="Solve the classic betting systems exactly for one balance, goal and max loss at a table: "
        "flat betting, Martingale, Paroli, D'Alembert, Fibonacci, Labouchère and Oscar's Grind, beside "
        "Velmora's chase and bold play, ranked by the chance to reach the goal, each with its chance of "
        "the loss limit and of any other ending, its expected cost, stakes and spins, and the best any "
        "play could do as the bound. The comparison is saved as JSON and drawn as a chart of every "
        "system's endings and final balances.",
    )
    add_common(compare, "the comparison and its chart")
    compare.add_argument(
        "--unit",
        type=amount(positive=True),
        default=None,
        help="every system's stake unit, and Velmora's base unit (default: the table's largest base unit "
        "that is at most a tenth of the goal and of the max loss)",
    )
    compare.add_argument(
        "--systems",
        type=system_list,
        default=None,
        help=f"the systems to compare, comma-separated (default: all of {','.join(COMPARED_SYSTEMS)})",
    )
    compare.add_argument(
        "--system-file",
        type=Path,
        default=None,
        metavar="FILE",
        help="a Python file with a system of your own (name, start, bet, after_win, after_miss; "
        "see docs/example_system.py), compared with the others",
    )
    compare.add_argument(
        "--martingale-bets",
        type=chase_count,
        default=10,
        metavar="K",
        help="the most bets in one run of doublings, 1, 2, 4 ... units; then it starts over (default: %(default)s)",
    )
    compare.add_argument(
        "--paroli-wins",
        type=chase_count,
        default=3,
        metavar="K",
        help="wins in a row that Paroli doubles through before it starts over (default: %(default)s)",
    )
    compare.add_argument(
        "--line", type=unit_line, default=[1, 2, 3], help="Labouchère's starting line, in units (default: 1,2,3)"
    )
    compare.add_argument(
        "--flat-on", type=bet_kind, default="even money", help="the bet of flat betting (default: %(default)s)"
    )
    compare.add_argument(
        "--stake-unit",
        type=amount(positive=True),
        default=None,
        help="the best play bets whole multiples of this (default: as plan chooses it, when every "
        "system's stake is a multiple of it)",
    )
    compare.set_defaults(run=_command("compare"), parser=compare)
