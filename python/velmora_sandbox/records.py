"""The player's records: one CSV row per run, and the run's balance lists as JSON."""
import csv
import json

RECORD_COLUMNS = ("date", "casino", "strategy", "base_unit", "initial_balance", "goal", "balance",
                  "result", "duration")


def append_record(path, row) -> int:
    """Adds `row` to the CSV at `path` (with a header if the file is new); returns its row number."""
    row = list(row)
    if len(row) != len(RECORD_COLUMNS):
        raise ValueError(f"a record has {len(RECORD_COLUMNS)} items, this one has {len(row)}")
    new = not path.exists() or path.stat().st_size == 0
    with path.open("a", newline="", encoding="utf-8") as stream:
        writer = csv.writer(stream)
        if new:
            writer.writerow(RECORD_COLUMNS)
        writer.writerow(row)
    with path.open(newline="", encoding="utf-8") as stream:
        return sum(1 for _ in csv.reader(stream)) - 1


def read_records(path) -> list[dict]:
    with path.open(newline="", encoding="utf-8") as stream:
        return list(csv.DictReader(stream))


def write_lists(path, lists) -> None:
    """The lists saved so far in this run, in the order saved (the spin indexes, then the balances)."""
    path.write_text(json.dumps([list(values) for values in lists]) + "\n", encoding="utf-8")


def read_lists(path) -> list[list]:
    return json.loads(path.read_text(encoding="utf-8"))
