# Type information for the strategy module `Velmora`, which carries none of its own (its functions
# have no docstrings). Amounts are whatever numbers the host passes: ints stay ints, floats
# floats, so `float` here also admits an int.
import math as math
import random as random
import time as time
import types
from datetime import datetime as datetime
from typing import Literal

# The host's own modules, bound when `Velmora` loads; each call reads them afresh.
Kestrine: types.ModuleType
Stavorn: types.ModuleType
np: types.ModuleType

def Velmora_Strategy(
    casino: str,
    table: str,
    currency: str,
    base_unit: float,
    initial_balance: float,
    goal: float,
    max_loss: float,
    number: int,
    to_addr: str,
    version: object,
    liveStats: bool,
) -> None: ...
def Velmora_Simulator(
    base_unit: float, initial_balance: float, goal: float, max_loss: float
) -> Literal["yes", "no"] | None: ...
def Velmora_Percentage(
    base_unit: float, initial_balance: float, goal: float, max_loss: float, quiet: bool
) -> float: ...
def Velmora_Optimal_Base_Unit(
    casino: str, table: str, currency: str, initial_balance: float, goal: float, max_loss: float
) -> tuple[float, float]: ...
