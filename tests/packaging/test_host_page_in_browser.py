"""The stand-in page, patched by the real installer, in headless Chromium: it loads without
script errors, lists Velmora once right after Corvantis, and selecting Velmora shows its panel.

The browser and its driver are the system's (`apt-get install chromium chromium-driver`);
selenium is pointed at that driver and may never fetch one of its own.
"""

import os
import shutil
from pathlib import Path

import pytest
from stand_in_page import HOST_PAGE

CHROMIUM = shutil.which("chromium")
CHROMEDRIVER = shutil.which("chromedriver")
if CHROMIUM is None or CHROMEDRIVER is None:
    pytest.skip(
        "Chromium and its driver are not installed (apt-get install chromium chromium-driver)", allow_module_level=True
    )
webdriver = pytest.importorskip(
    "selenium.webdriver", reason="selenium is not installed (make packaging-test installs it)"
)
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.selenium_manager import SeleniumManager  # noqa: E402
from selenium.webdriver.support.ui import Select  # noqa: E402

HOST_STRATEGIES = ["Dellomir", "Corvantis", "Marvessa"]
# Set by `make host-page-screenshot` to refresh the README's picture.
SCREENSHOT = os.environ.get("VELMORA_SCREENSHOT")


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
        "--window-size=760,540",
        "--hide-scrollbars",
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


class Page:
    def __init__(self, driver, directory: Path):
        self.driver = driver
        driver.get_log("browser")  # drop what an earlier page logged
        driver.get((directory / "index.html").as_uri())
        self.load_errors = [entry["message"] for entry in driver.get_log("browser") if entry["level"] == "SEVERE"]

    @property
    def strategies(self) -> list[str]:
        return [option.get_attribute("value") for option in self.strategy_list.options]

    @property
    def strategy_list(self) -> Select:
        return Select(self.driver.find_element(By.ID, "strategy"))

    def select(self, strategy: str) -> list[str]:
        """Selects `strategy` as a player would; returns the option panels then shown."""
        self.strategy_list.select_by_value(strategy)
        panels = self.driver.find_elements(By.CSS_SELECTOR, ".strategy-options")
        return [panel.get_attribute("id") for panel in panels if panel.is_displayed()]

    def errors(self) -> list[str]:
        return [entry["message"] for entry in self.driver.get_log("browser") if entry["level"] == "SEVERE"]


def panel_of(strategy: str) -> str:
    return strategy.lower() + "Options"


def test_patched_page_offers_velmora_after_corvantis(browser, patched_page, tmp_path):
    page = Page(browser, patched_page)

    assert page.load_errors == []
    assert page.strategies == ["Dellomir", "Corvantis", "Velmora", "Marvessa"]
    # The options function ran at load, the inserted call with it.
    assert page.strategy_list.first_selected_option.get_attribute("value") == "Dellomir"
    assert page.select("Dellomir") == [panel_of("Dellomir")]
    for strategy in ["Velmora", *HOST_STRATEGIES, "Velmora"]:
        assert page.select(strategy) == [panel_of(strategy)], strategy
    assert page.errors() == []

    screenshot = Path(SCREENSHOT) if SCREENSHOT else tmp_path / "velmora-options.png"
    screenshot.parent.mkdir(parents=True, exist_ok=True)
    assert browser.save_screenshot(str(screenshot))
    assert screenshot.read_bytes().startswith(b"\x89PNG")


def test_unpatched_page_has_no_velmora(browser):
    page = Page(browser, HOST_PAGE)

    assert page.load_errors == []
    assert page.strategies == HOST_STRATEGIES
    for strategy in HOST_STRATEGIES:
        assert page.select(strategy) == [panel_of(strategy)], strategy
    assert page.errors() == []
