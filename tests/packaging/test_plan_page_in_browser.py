"""A plan's page and a series' page in headless Chromium, opened from the file system with the
network unreachable: the shown figures are the command's exact ones for the amounts each control
moves to, the charts answer the pointer, no script fails and nothing is fetched.

The browser and its driver are the system's (`apt-get install chromium chromium-driver`);
selenium is pointed at that driver and may never fetch one of its own. Set
VELMORA_PAGE_SCREENSHOTS to a folder to keep the screenshots.
"""

import json
import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

from velmora_sandbox.money import show_amount, show_chance
from velmora_sandbox.pages.html import MOST_PAGE_BYTES

CHROMIUM = shutil.which("chromium")
CHROMEDRIVER = shutil.which("chromedriver")
if CHROMIUM is None or CHROMEDRIVER is None:
    pytest.skip(
        "Chromium and its driver are not installed (apt-get install chromium chromium-driver)", allow_module_level=True
    )
webdriver = pytest.importorskip(
    "selenium.webdriver", reason="selenium is not installed (make packaging-test installs it)"
)
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
from selenium.webdriver.common.selenium_manager import SeleniumManager  # noqa: E402
from selenium.webdriver.support.ui import Select  # noqa: E402

README_PLAN = ["--balance", "100", "--goal", "10", "--max-loss", "50"]
LARGE_PLAN = ["--balance", "500", "--goal", "50", "--max-loss", "200"]
SCREENSHOTS = os.environ.get("VELMORA_PAGE_SCREENSHOTS")


def never_download(*_args, **_kwargs):
    raise AssertionError("selenium asked its manager for a driver: nothing may be downloaded")


@pytest.fixture(scope="module")
def browser():
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in (
        "--headless=new",
        "--no-sandbox",
        "--disable-gpu",
        "--disable-dev-shm-usage",
        "--window-size=900,2200",
        "--hide-scrollbars",
        # No name resolves and every connection goes to a closed port: the network is unreachable.
        "--host-resolver-rules=MAP * ~NOTFOUND",
        "--proxy-server=127.0.0.1:9",
    ):
        options.add_argument(argument)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    with pytest.MonkeyPatch.context() as patch:
        patch.setattr(SeleniumManager, "binary_paths", never_download)
        driver = webdriver.Chrome(options=options, service=webdriver.ChromeService(CHROMEDRIVER))
        try:
            yield driver
        finally:
            driver.quit()


def sandbox(argv, out: Path) -> dict:
    done = subprocess.run(
        [sys.executable, "-m", "velmora_sandbox", *argv, "--out", str(out), "--json"],
        capture_output=True,
        text=True,
        timeout=600,
    )
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


def exact_figures(amounts: list[str], base_unit, out: Path) -> dict:
    """What `plan` says of one base unit at these amounts, as the page shows it."""
    document = sandbox(["plan", *amounts, "--base-units", show_amount(base_unit), "--seed", "1"], out)
    (candidate,) = document["candidates"]
    best = document["any_play"]["best_play"]
    return {
        "chance-goal": show_chance(candidate["exact_chance"] / 100),
        "chance-loss-limit": show_chance(candidate["loss_limit_chance"] / 100),
        "chance-misses": show_chance(candidate["misses_chance"] / 100),
        "expected-net": f"{candidate['expected_net']:+,.2f}",
        "expected-spins": f"{candidate['expected_spins']:,.1f}",
        "best-play": show_chance(best["exact_chance"] / 100),
    }


class Page:
    def __init__(self, driver, path: Path):
        self.driver = driver
        driver.get_log("browser")  # drop what an earlier page logged
        driver.get(path.as_uri())

    def text(self, element_id: str) -> str:
        return self.driver.find_element(By.ID, element_id).text

    def figures(self) -> dict:
        names = ("chance-goal", "chance-loss-limit", "chance-misses", "expected-net", "expected-spins", "best-play")
        return {name: self.text(name) for name in names}

    def amounts(self) -> tuple[str, str, str]:
        unit = Select(self.driver.find_element(By.ID, "unit")).first_selected_option.text
        return self.text("goal-shown"), self.text("loss-shown"), unit

    def press(self, control: str, key: str) -> None:
        self.driver.find_element(By.ID, control).send_keys(key)

    def hover(self, element) -> str:
        ActionChains(self.driver).move_to_element(element).perform()
        return self.text("tip")

    def errors(self) -> list[str]:
        return [entry["message"] for entry in self.driver.get_log("browser") if entry["level"] == "SEVERE"]

    def fetched(self) -> list:
        return self.driver.execute_script("return performance.getEntriesByType('resource').map((e) => e.name)")

    def screenshot(self, name: str, tmp_path: Path) -> None:
        folder = Path(SCREENSHOTS) if SCREENSHOTS else tmp_path
        folder.mkdir(parents=True, exist_ok=True)
        assert self.driver.save_screenshot(str(folder / name))


@pytest.fixture(scope="module")
def readme_plan(tmp_path_factory):
    out = tmp_path_factory.mktemp("plan")
    return sandbox(["plan", *README_PLAN, "--seed", "8", "--page"], out)


def test_the_plans_page_moves_over_the_commands_exact_answers(browser, readme_plan, tmp_path):
    path = Path(readme_plan["files"]["page"])
    assert path.stat().st_size <= MOST_PAGE_BYTES
    page = Page(browser, path)
    verdict = readme_plan["verdict"]
    assert page.amounts() == ("10.00", "50.00", show_amount(verdict["base_unit"], grouped=True))
    # The plan's own figures first: the verdict's, at the plan's amounts.
    assert page.text("chance-goal") == show_chance(verdict["goal_chance"] / 100)
    assert page.text("best-play") == show_chance(verdict["best_play_chance"] / 100)
    page.screenshot("plan-readme-amounts.png", tmp_path)

    moves = [
        ("goal", Keys.ARROW_RIGHT, ("12.00", "50.00", "5.00")),
        ("loss", Keys.ARROW_LEFT, ("12.00", "40.00", "5.00")),
        ("unit", Keys.ARROW_UP, ("12.00", "40.00", "2.00")),
        ("goal", Keys.ARROW_LEFT, ("10.00", "40.00", "2.00")),
    ]
    for control, key, amounts in moves:
        page.press(control, key)
        assert page.amounts() == amounts
        goal, loss, unit = amounts
        expected = exact_figures(["--balance", "100", "--goal", goal, "--max-loss", loss], float(unit), tmp_path)
        assert page.figures() == expected, amounts

    bars = browser.find_elements(By.CSS_SELECTOR, "#final-chart rect.bar")
    assert bars and all("final balance" in page.hover(bar) for bar in bars[:3])
    units = browser.find_elements(By.CSS_SELECTOR, "#unit-chart rect.unit-bar")
    assert "base unit 0.10: exact" in page.hover(units[0])
    units[0].click()
    assert page.amounts()[2] == "0.10"
    assert page.errors() == []
    assert page.fetched() == []


def test_the_plans_page_at_large_amounts(browser, tmp_path):
    document = sandbox(["plan", *LARGE_PLAN, "--seed", "8", "--sweep", "--page"], tmp_path)
    path = Path(document["files"]["page"])
    assert path.stat().st_size <= MOST_PAGE_BYTES
    page = Page(browser, path)
    verdict = document["verdict"]
    assert page.amounts() == ("50.00", "200.00", show_amount(verdict["base_unit"], grouped=True))
    assert page.text("chance-goal") == show_chance(verdict["goal_chance"] / 100)
    assert "loss limits 50.00 to 400.00" in page.text("coverage")
    page.screenshot("plan-large-amounts.png", tmp_path)
    for _ in range(4):
        page.press("goal", Keys.ARROW_RIGHT)
        page.press("loss", Keys.ARROW_RIGHT)
    assert page.amounts()[:2] == ("90.00", "400.00")
    page.screenshot("plan-large-amounts-moved.png", tmp_path)
    assert page.errors() == []
    assert page.fetched() == []


def test_the_series_page_shows_the_bankroll_inside_its_band(browser, tmp_path):
    argv = ["play", "--number", "17", "--base-unit", "1", *README_PLAN, "--chases", "200", "--reset", "--seed", "7"]
    document = sandbox([*argv, "--page"], tmp_path)
    path = Path(document["files"]["page"])
    assert path.stat().st_size <= MOST_PAGE_BYTES
    page = Page(browser, path)
    cover = browser.find_element(By.ID, "series-cover")
    width = cover.size["width"]
    bankroll = [document["balance"]]
    for chase in document["chase_list"]:
        bankroll.append(bankroll[-1] + chase["final_balance"] - chase["start"])
    # The pointer anywhere over the chart: the chase under it and the bankroll after it.
    for offset in (-width // 4, 0, width // 3):
        ActionChains(browser).move_to_element_with_offset(cover, offset, 0).perform()
        shown = page.text("series-shown")
        played = int(shown.split()[1].replace(",", ""))
        assert abs(played - 200 * (0.5 + offset / width)) <= 2
        assert f"bankroll {bankroll[played]:,.2f};" in shown
        assert page.text("tip") == shown
    # At the right-hand end: the last chase, and the band after all of them.
    ActionChains(browser).move_to_element_with_offset(cover, round(width / 2) - 1, 0).perform()
    low, high = document["bankroll_interval"]
    shown = page.text("series-shown")
    assert shown.startswith(f"after 200 chases (the last: {document['chase_list'][-1]['verdict']}): ")
    assert f"bankroll {document['final_bankroll']:,.2f};" in shown
    assert f"after 200: {low:,.2f} to {high:,.2f}" in shown
    page.screenshot("series.png", tmp_path)
    assert page.errors() == []
    assert page.fetched() == []
