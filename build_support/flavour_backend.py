"""The build backend: scikit-build-core's, with the support mailbox a build is given handed on to
the version (`flavour_version.py`) before any hook runs, so that a flavour's version names its
mailbox whether pip, `python -m build` or `make wheel` builds it."""

import functools
import inspect
import os

from scikit_build_core import build as _scikit_build

# The mailbox the version was worked out for; CMake refuses a build whose mailbox came some
# other way (CMAKE_ARGS, for example) and so differs from it.
HANDED_ON = "VELMORA_VERSIONED_SUPPORT_MAILBOX"
SETTING = "cmake.define.VELMORA_SUPPORT_MAILBOX"


def _handing_on_the_mailbox(hook):
    signature = inspect.signature(hook)

    @functools.wraps(hook)
    def run(*args, **kwargs):
        settings = signature.bind(*args, **kwargs).arguments.get("config_settings") or {}
        given = settings.get(SETTING)
        if isinstance(given, list):  # given more than once: the last one counts, as for CMake
            given = given[-1]
        if given is None:
            os.environ.pop(HANDED_ON, None)
        else:
            os.environ[HANDED_ON] = given
        return hook(*args, **kwargs)

    return run


for _name in ("prepare_metadata_for_build_wheel", "prepare_metadata_for_build_editable", *_scikit_build.__all__):
    if hasattr(_scikit_build, _name):
        globals()[_name] = _handing_on_the_mailbox(getattr(_scikit_build, _name))
