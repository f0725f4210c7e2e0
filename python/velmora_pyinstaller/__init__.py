"""PyInstaller hooks for the Velmora modules, found through the `pyinstaller40` entry point: a
host's bundle then needs no `--hidden-import` for what the modules import from compiled code."""

from pathlib import Path


def get_hook_dirs() -> list[str]:
    return [str(Path(__file__).parent)]
