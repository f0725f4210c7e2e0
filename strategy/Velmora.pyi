# Type information for the strategy module `Velmora`, which carries none of its own (its functions
# have no docstrings).
import math as math
import random as random
import time as time
import types
from datetime import datetime as datetime
from typing import Any, Literal, SupportsRound

# An amount is whatever number the host passes: the module rounds it with round(x, 2) and does
# Python's own arithmetic on it, so an int, a float, a Decimal or a Fraction all serve (one
# kind per call, as Python mixes Decimal with float no more than it does here).
type _Amount = SupportsRound[Any]

# The host's own modules, bound when `Velmora` loads; each call reads them afresh.
Kestrine: types.ModuleType
Stavorn: types.ModuleType
np: types.ModuleType

def Velmora_Strategy(
    casino: str,
    table: str,
    currency: str,
    base_unit: _Amount,
    initial_balance: _Amount,
    goal: _Amount,
    max_loss: _Amount,
    number: int,
    to_addr: str,
    version: object,
    liveStats: object,
) -> None: ...
def Velmora_Simulator(
    base_unit: _Amount, initial_balance: _Amount, goal: _Amount, max_loss: _Amount
) -> Literal["yes", "no"] | None: ...
def Velmora_Percentage(
    base_unit: _Amount, initial_balance: _Amount, goal: _Amount, max_loss: _Amount, quiet: object
) -> float: ...
def Velmora_Optimal_Base_Unit(
    casino: str, table: str, currency: str, initial_balance: _Amount, goal: _Amount, max_loss: _Amount
) -> tuple[float, float]: ...
