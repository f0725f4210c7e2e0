"""Where one sandbox run leaves its files: records, balance lists, mail and chart in one folder.

Each run is numbered, and its number is claimed by creating the run's own JSON file, so runs
started at the same moment into one folder take different numbers.
"""

import re
from pathlib import Path

from .writing import claim, remove_leftovers

_NUMBERED = re.compile(r"(run|plan|series|compare)-(\d+)[-.]")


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
    try:
        folder.mkdir(parents=True, exist_ok=True)
    except OSError as error:
        raise OutputFolderError(f"cannot create the folder {str(folder)!r}: {error.strerror or error}") from None
    remove_leftovers(folder)
    return folder


def claim_number(folder: Path, prefix: str, places, content: bytes) -> int:
    """The next free number `n`, with `folder/prefix-n.json` created holding `content`."""
    number = 1 + max(_numbers_taken(places, prefix), default=0)
    try:
        while not claim(folder / f"{prefix}-{number:04d}.json", content):
            number += 1
    except OSError as error:
        raise unwritable(folder, error) from None
    return number


class RunFiles:
    """Names the files of one run `run-NNNN-...`; `claim` takes the next number in a folder."""

    def __init__(self, folder, number: int):
        self.folder = Path(folder)
        self.outbox = self.folder / "outbox"
        self.number = number
        self.stem = f"run-{number:04d}"

    @classmethod
    def claim(cls, folder, content: bytes = b"{}\n") -> "RunFiles":
        folder = prepare_folder(folder)
        outbox = prepare_folder(folder / "outbox")
        return cls(folder, claim_number(folder, "run", [folder, outbox], content))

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


class _NumberedFiles:
    """The files of one numbered plan or series, `<prefix>-NNNN...` in one folder, whose JSON
    document is claimed to take the number."""

    prefix = ""

    def __init__(self, folder, number: int):
        self.folder = Path(folder)
        self.number = number
        self.stem = f"{self.prefix}-{number:04d}"

    @classmethod
    def claim(cls, folder, content: bytes):
        folder = prepare_folder(folder)
        return cls(folder, claim_number(folder, cls.prefix, [folder], content))

    @property
    def document(self) -> Path:
        return self.folder / f"{self.stem}.json"

    @property
    def chart(self) -> Path:
        return self.folder / f"{self.stem}.png"


class PlanFiles(_NumberedFiles):
    """`plan-NNNN.json` (the plan's inputs and scores), `plan-NNNN.png` (its chart),
    `plan-NNNN-final.png` (how a chase with the chosen base unit ends) and, with `plan --sweep`,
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


class SeriesFiles(_NumberedFiles):
    """`series-NNNN.json` (the series' settings, summary and every chase), `series-NNNN.csv` (one
    row per chase) and `series-NNNN.png` (the bankroll over the series)."""

    prefix = "series"

    @property
    def series(self) -> Path:
        return self.document

    @property
    def chases(self) -> Path:
        return self.folder / f"{self.stem}.csv"


class CompareFiles(_NumberedFiles):
    """`compare-NNNN.json` (the comparison's inputs, every system's figures and final balances) and
    `compare-NNNN.png` (their endings side by side)."""

    prefix = "compare"

    @property
    def comparison(self) -> Path:
        return self.document
