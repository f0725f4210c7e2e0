"""The player's records: one CSV row per run, and the run's balance lists as JSON."""

import csv
import io
import json

from ..files.writing import append_whole, write_replacing

RECORD_COLUMNS = ("date", "casino", "strategy", "base_unit", "initial_balance", "goal", "balance", "result", "duration")


def csv_line(row) -> str:
    text = io.StringIO()
    csv.writer(text).writerow(row)
    return text.getvalue()


def csv_bytes(columns, rows) -> bytes:
    """A whole CSV file: the header, then every row."""
    text = io.StringIO()
    writer = csv.writer(text)
    writer.writerow(columns)
    writer.writerows(rows)
    return text.getvalue().encode("utf-8")


def append_row(path, columns, row) -> int:
    """Adds `row` to the CSV at `path` (with a header if the file is new); returns its row number."""
    row = list(row)
    if len(row) != len(columns):
        raise ValueError(f"a row of {path.name} has {len(columns)} items, this one has {len(row)}")
    return append_whole(path, csv_line(row), csv_line(columns))


def append_record(path, row) -> int:
    return append_row(path, RECORD_COLUMNS, row)


def read_records(path) -> list[dict]:
    with path.open(newline="", encoding="utf-8") as stream:
        return list(csv.DictReader(stream))


# The strategy stores the spin indexes of its balance history, then the balances.
LIST_NAMES = ("spins", "balances")


def _list_name(index: int) -> str:
    return LIST_NAMES[index] if index < len(LIST_NAMES) else f"list_{index + 1}"


def write_lists(path, lists) -> None:
    """The lists saved so far in this run, each under its name, in the order saved."""
    document = {_list_name(index): list(values) for index, values in enumerate(lists)}
    write_replacing(path, (json.dumps(document) + "\n").encode("utf-8"))


def read_lists(path) -> list[list]:
    """The lists of a balance history file, in the order saved."""
    return list(json.loads(path.read_text(encoding="utf-8")).values())
