# Everything a fresh machine needs, from the virtual environment to a green test run.
# `python3` is pyenv's shim: .python-version beside this file selects 3.12.
PYTHON ?= python3
VENV   ?= .venv
# A separate BUILD_DIR (and VENV) lets several checkouts' builds run side by side.
BUILD_DIR ?= build/default
PY     := $(VENV)/bin/python
PIP    := $(PY) -m pip --disable-pip-version-check
# The build tools live in the venv so that rebuilds skip pip's isolated build environment
# and reuse the CMake build folder (only changed sources are recompiled).
BUILD_DEPS := scikit-build-core>=0.10 cmake>=3.21 ninja

.PHONY: all venv install test demo bench clean

all: test

$(PY):
	$(PYTHON) -c 'import sys; assert sys.version_info[:2] == (3, 12), "Python 3.12 is required, found " + sys.version'
	$(PYTHON) -m venv $(VENV)

$(VENV)/.deps: pyproject.toml | $(PY)
	$(PIP) install -q $(foreach d,$(BUILD_DEPS),"$(d)")
	touch $@

venv: $(VENV)/.deps

install: $(VENV)/.deps
	$(PIP) install -q --no-build-isolation -Cbuild-dir=$(BUILD_DIR) ".[test,sandbox]"

test: install
	$(PY) -m pytest

demo: install
	$(VENV)/bin/velmora-sandbox play --number 17 --base-unit 1 --balance 100 --goal 10 --max-loss 50 --seed 7 --out sandbox-out
	$(VENV)/bin/velmora-sandbox plan --balance 100 --goal 10 --max-loss 50 --seed 7 --out sandbox-out

bench: install
	$(PY) bench/planning_bench.py

clean:
	rm -rf $(VENV) build sandbox-out
