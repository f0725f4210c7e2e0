"""The pages as files: saved beside their documents and listed in them, written with --json only
when asked for, opened through the player's browser, self-contained and within their size at the
largest grid a plan can ask for."""

import json
import os
import re
import subprocess
import sys
from pathlib import Path

import pytest
from sandbox_commands import PLAN, PLAY

from velmora_sandbox.cli.main import main
from velmora_sandbox.pages import html
from velmora_sandbox.pages.html import MOST_PAGE_BYTES
from velmora_sandbox.pages.plan_page import GRID_BARS, bars_per_ending
from velmora_sandbox.runs.pages import plan_page_bytes
from velmora_sandbox.runs.plan import document, plan_base_unit
from velmora_sandbox.runs.plan_grid import MOST_UNITS
from velmora_sandbox.runs.settings import PlanSettings
from velmora_sandbox.table.profiles import find_profile

SERIES = [*PLAY, "--chases", "20", "--reset", "--seed", "7"]


def sandbox(argv, out: Path, **environment):
    return subprocess.run(
        [sys.executable, "-m", "velmora_sandbox", *argv, "--out", str(out)],
        capture_output=True,
        text=True,
        timeout=600,
        env={**os.environ, **environment},
    )


@pytest.mark.parametrize(
    "argv, stem, listed",
    [
        ([*PLAN, "--seed", "1"], "plan-0001", "Page: "),
        (SERIES, "series-0001", "Page: "),
    ],
)
def test_every_plan_and_series_saves_its_page_and_says_where(argv, stem, listed, tmp_path):
    done = sandbox(argv, tmp_path)
    assert done.returncode == 0, done.stderr
    page = tmp_path / f"{stem}.html"
    assert f"{listed}{page} " in done.stdout
    assert json.loads((tmp_path / f"{stem}.json").read_text())["files"]["page"] == str(page)
    assert page.read_bytes().startswith(b"<!DOCTYPE html>")


@pytest.mark.parametrize("argv, stem", [([*PLAN, "--seed", "1"], "plan-0001"), (SERIES, "series-0001")])
def test_json_writes_the_page_only_when_asked(argv, stem, tmp_path):
    plain = sandbox([*argv, "--json"], tmp_path / "plain")
    assert plain.returncode == 0, plain.stderr
    assert json.loads(plain.stdout)["files"]["page"] is None
    assert not (tmp_path / "plain" / f"{stem}.html").exists()
    asked = sandbox([*argv, "--json", "--page"], tmp_path / "asked")
    assert asked.returncode == 0, asked.stderr
    assert json.loads(asked.stdout)["files"]["page"] == str(tmp_path / "asked" / f"{stem}.html")


def test_open_hands_the_saved_page_to_the_players_browser(tmp_path):
    opened = tmp_path / "opened"
    browser = tmp_path / "browser"
    browser.write_text(f'#!/bin/sh\necho "$1" > {opened}\n')
    browser.chmod(0o755)
    done = sandbox([*PLAN, "--seed", "1", "--json", "--open"], tmp_path / "out", BROWSER=str(browser))
    assert done.returncode == 0, done.stderr
    page = Path(json.loads(done.stdout)["files"]["page"])
    assert opened.read_text().strip() == page.resolve().as_uri()


@pytest.mark.parametrize("option", ["--page", "--open"])
def test_a_single_chase_has_no_page(option, tmp_path):
    done = sandbox([*PLAY, option], tmp_path)
    assert done.returncode == 2
    assert f"argument {option}: only with --chases" in done.stderr


def test_the_largest_grid_keeps_the_page_within_its_size(velmora):
    """As many candidates as the grid takes, and a verdict's amount beside them, at amounts whose
    every chase ends on many balances."""
    profile = find_profile("European Roulette")
    units = (0.1, 0.2, 0.3, 0.4, 0.5, 0.7, 1, 2)
    assert len(units) == MOST_UNITS
    report = plan_base_unit(velmora, PlanSettings(profile, 2000, 50, 200, units, 8))
    assert report.verdict.base_unit not in units  # a whole-cent amount beats every candidate
    page = plan_page_bytes(report, document(report)).decode("utf-8")
    grid = json.loads(re.search(r'<script type="application/json" id="plan-data">(.*?)</script>', page).group(1))
    charts = len(grid["points"])
    assert len(grid["units"]) == MOST_UNITS + 1
    assert charts == len(grid["goals"]) * len(grid["losses"]) * len(grid["units"])
    assert max(len(point.get("bars", ())) for point in grid["points"]) <= 3 * bars_per_ending(charts)
    assert sum(len(point.get("bars", ())) for point in grid["points"]) <= GRID_BARS
    assert len(page.encode("utf-8")) <= MOST_PAGE_BYTES
    # Nothing outside the page: no file, script, style or picture to fetch.
    assert not re.search(r"""\b(src|href)\s*=|url\(|@import""", page)


def test_a_page_past_its_size_is_not_saved_and_the_plan_says_so(velmora, monkeypatch, capsys, tmp_path):
    monkeypatch.setattr(html, "MOST_PAGE_BYTES", 10_000)
    assert main([*PLAN, "--seed", "3", "--out", str(tmp_path)]) == 1
    out, err = capsys.readouterr()
    assert out.splitlines()[-1] == "Page: not saved (move the goal, the loss limit and the base unit)"
    assert err.startswith(f"velmora-sandbox: could not save the page {tmp_path / 'plan-0001.html'}: the page would be ")
    assert not (tmp_path / "plan-0001.html").exists()
    assert json.loads((tmp_path / "plan-0001.json").read_text())["files"]["page"] is None
