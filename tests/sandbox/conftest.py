import pytest

from velmora_sandbox.strategy_module import load_velmora


@pytest.fixture(scope="session")
def velmora():
    return load_velmora()


class Lines(list):
    """An `echo` for the sandbox that keeps the lines instead of printing them."""

    def __call__(self, line):
        self.append(line)


@pytest.fixture
def echo():
    return Lines()
