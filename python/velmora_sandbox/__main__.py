import sys

from .start import command

sys.exit(command())
