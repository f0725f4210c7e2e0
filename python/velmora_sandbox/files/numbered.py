"""Where one sandbox run leaves its files: records, balance lists, mail and chart in one folder.

Each run is numbered, and its number is claimed by creating the run's own JSON file, so runs
started at the same moment into one folder take different numbers.
"""

import re
from pathlib import Path

from .writing import WriterMark, claim, remove_leftovers

_NUMBERED = re.compile(r"(run|plan|series|budget|compare)-(\d+)[-.]")


class OutputFolderError(Exception):
    """The output folder cannot be created or written to; nothing has been played yet."""


def _numbers_taken(places, prefix):
    for place in places:
        if place.is_dir():
            for path in place.iterdir():
                found = _NUMBERED.match(path.name)
                if found and found.group(1) == prefix:
                    yield int(found.group(2))


def unwritable(folder, error: OSError) -> OutputFolderError:
    return OutputFolderError(f"cannot write to the folder {str(folder)!r}: {error.strerror or error}")


def prepare_folder(folder) -> Path:
    """Creates `folder` if need be, and clears it of what killed runs left half-written."""
    folder = Path(folder)
    if folder.exists() and not folder.is_dir():
        raise OutputFolderError(f"{str(folder)!r} is a file, not a folder")
    try:
        folder.mkdir(parents=True, exist_ok=True)
    except OSError as error:
        raise OutputFolderError(f"cannot create the folder {str(folder)!r}: {error.strerror or error}") from None
    remove_leftovers(folder)
    return folder


def claim_number(folder: Path, prefix: str, places, content) -> tuple[int, WriterMark]:
    """The next free number `n`, with `folder/prefix-n.json` created holding `content(n)` (or the
    bytes `content`), and the mark that its writer is alive, taken before the file appears."""
    number = 1 + max(_numbers_taken(places, prefix), default=0)
    try:
        while True:
            path = folder / f"{prefix}-{number:04d}.json"
            mark = WriterMark(path)
            try:
                if claim(path, content(number) if callable(content) else content):
                    return number, mark
            except BaseException:
                mark.release()
                raise
            mark.release()
            number += 1
    except OSError as error:
        raise unwritable(folder, error) from None


class _Claimed:
    """What every numbered set of files shares: the mark that its writer is alive."""

    mark: WriterMark | None = None

    def release(self) -> None:
        """Lets the next run into the folder see that this one has ended."""
        if self.mark is not None:
            self.mark.release()


class RunFiles(_Claimed):
    """Names the files of one run `run-NNNN-...`; `claim` takes the next number in a folder."""

    def __init__(self, folder, number: int):
        self.folder = Path(folder)
        self.outbox = self.folder / "outbox"
        self.number = number
        self.stem = f"run-{number:04d}"

    @classmethod
    def claim(cls, folder, content=b"{}\n") -> "RunFiles":
        folder = prepare_folder(folder)
        outbox = prepare_folder(folder / "outbox")
        number, mark = claim_number(folder, "run", [folder, outbox], content)
        files = cls(folder, number)
        files.mark = mark
        return files

    @property
    def run(self) -> Path:
        return self.folder / f"{self.stem}.json"

    @property
    def runs(self) -> Path:
        return self.folder / "runs.csv"

    @property
    def records(self) -> Path:
        return self.folder / "records.csv"

    @property
    def balance(self) -> Path:
        return self.folder / f"{self.stem}-balance.json"

    @property
    def chart(self) -> Path:
        return self.folder / f"{self.stem}-chart.png"

    def mail(self, kind: str) -> Path:
        return self.outbox / f"{self.stem}-{kind}.eml"

    def of_the_run(self) -> list[Path]:
        """The files that belong to this run alone and may be there, its document aside."""
        return [self.balance, self.chart, *sorted(self.outbox.glob(f"{self.stem}-*.eml"))]


class _NumberedFiles(_Claimed):
    """The files of one numbered plan or series, `<prefix>-NNNN...` in one folder, whose JSON
    document is claimed to take the number."""

    prefix = ""

    def __init__(self, folder, number: int):
        self.folder = Path(folder)
        self.number = number
        self.stem = f"{self.prefix}-{number:04d}"

    @classmethod
    def claim(cls, folder, content):
        folder = prepare_folder(folder)
        number, mark = claim_number(folder, cls.prefix, [folder], content)
        files = cls(folder, number)
        files.mark = mark
        return files

    @property
    def document(self) -> Path:
        return self.folder / f"{self.stem}.json"

    @property
    def chart(self) -> Path:
        return self.folder / f"{self.stem}.png"

    @property
    def page(self) -> Path:
        """The page that opens in a browser from the file system, beside the document."""
        return self.folder / f"{self.stem}.html"


class PlanFiles(_NumberedFiles):
    """`plan-NNNN.json` (the plan's inputs and scores), `plan-NNNN.png` (its chart),
    `plan-NNNN-final.png` (how a chase with the chosen base unit ends), `plan-NNNN-spins.png` and
    `plan-NNNN-dips.png` (its course: done by spin n, down at least x), `plan-NNNN-playbook.csv` (the
    best play's bet at every balance it reaches), `plan-NNNN.html` (the page that moves the goal,
    the loss limit and the base unit over exact answers) and, with `plan --sweep`,
    `plan-NNNN-sweep.png` (every whole-cent base unit)."""

    prefix = "plan"

    @property
    def plan(self) -> Path:
        return self.document

    @property
    def final_balances(self) -> Path:
        return self.folder / f"{self.stem}-final.png"

    @property
    def every_base_unit(self) -> Path:
        return self.folder / f"{self.stem}-sweep.png"

    @property
    def playbook(self) -> Path:
        return self.folder / f"{self.stem}-playbook.csv"

    @property
    def every_file(self) -> tuple:
        """Every file a plan may save, its document last (it names the others)."""
        charts = (self.chart, self.final_balances, self.every_base_unit, self.done_by_spin, self.down_at_least)
        return (*charts, self.playbook, self.page, self.plan)

    @property
    def done_by_spin(self) -> Path:
        return self.folder / f"{self.stem}-spins.png"

    @property
    def down_at_least(self) -> Path:
        return self.folder / f"{self.stem}-dips.png"


class SeriesFiles(_NumberedFiles):
    """`series-NNNN.json` (the series' settings, summary and every chase), `series-NNNN.csv` (one
    row per chase), `series-NNNN.png` (the bankroll over the series) and `series-NNNN.html` (its page,
    the bankroll hoverable inside its exact band)."""

    prefix = "series"

    @property
    def series(self) -> Path:
        return self.document

    @property
    def chases(self) -> Path:
        return self.folder / f"{self.stem}.csv"

    @property
    def every_file(self) -> tuple:
        """Every file a series may save, its document last (it names the others)."""
        return (self.chart, self.chases, self.page, self.series)


class BudgetFiles(_NumberedFiles):
    """`budget-NNNN.json` (a backwards search: its constraints, frontier and answer) and
    `budget-NNNN-heat.png` (the chance over goal x loss limit at the chosen base unit)."""

    prefix = "budget"

    @property
    def budget(self) -> Path:
        return self.document

    @property
    def heat_map(self) -> Path:
        return self.folder / f"{self.stem}-heat.png"


class CompareFiles(_NumberedFiles):
    """`compare-NNNN.json` (the comparison's inputs, every system's figures and final balances) and
    `compare-NNNN.png` (their endings side by side)."""

    prefix = "compare"

    @property
    def comparison(self) -> Path:
        return self.document
