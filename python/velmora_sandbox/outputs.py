"""Where one sandbox run leaves its files: records, balance lists, mail and chart in one folder."""
import re
from pathlib import Path

_NUMBERED = re.compile(r"(run|plan)-(\d+)[-.]")


def _numbers_taken(places, prefix):
    for place in places:
        if place.is_dir():
            for path in place.iterdir():
                found = _NUMBERED.match(path.name)
                if found and found.group(1) == prefix:
                    yield int(found.group(2))


def plan_chart_path(folder) -> Path:
    """`plan-NNNN.png`, numbered on from the plan charts already in `folder`."""
    folder = Path(folder)
    number = 1 + max(_numbers_taken([folder], "plan"), default=0)
    return folder / f"plan-{number:04d}.png"


class RunFiles:
    """Names the files of one run `run-NNNN-...`, numbered on from the runs already in the folder."""

    def __init__(self, folder):
        self.folder = Path(folder)
        self.outbox = self.folder / "outbox"
        self.number = 1 + max(_numbers_taken([self.folder, self.outbox], "run"), default=0)
        self.stem = f"run-{self.number:04d}"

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

    def ready(self, path: Path) -> Path:
        path.parent.mkdir(parents=True, exist_ok=True)
        return path
