"""The domain's facts as the sandbox sees them, each stated once.

Where the strategy module states a fact too, a test holds the two together: the ladder
(tests/test_ladder.py), the host's operations and the result mail's arguments
(tests/sandbox/test_sandbox_layout.py).
"""

# A single-zero wheel has pockets 0 to 36; a double-zero wheel has 00 besides, which no bet on
# numbers covers. The strategy module was written for the single-zero wheel.
SINGLE_ZERO_POCKETS = 37
DOUBLE_ZERO_POCKETS = 38
POCKETS = SINGLE_ZERO_POCKETS

# The ladder of one cycle, from step 0 to its first win: per step, how many pockets the bet
# covers (all of them holding the lucky number) and how many base units a win credits, the
# stake of that spin included. 36 misses in a row end the chase.
STEPS = 36
LADDER = ((18, 2),) + ((12, 3),) + ((6, 6),) * 3 + ((4, 9),) * 3 + ((3, 12),) * 3 + ((2, 18),) * 6 + ((1, 36),) * 19

# The name of each kind of bet, by how many numbers it covers (one per rung of the ladder).
BET_KIND_NAMES = {
    18: "even money",
    12: "dozen or column",
    6: "six-line",
    4: "corner",
    3: "street",
    2: "split",
    1: "straight up",
}

# The betting systems that `compare` can set beside one another, by the names its options use.
COMPARED_SYSTEMS = ("flat", "martingale", "paroli", "dalembert", "fibonacci", "labouchere", "oscar", "velmora", "bold")

# On zero an even-money bet at this table loses only half of its stake (the other half is
# handed back). The strategy knows the rule by the table's name, as the host does, so a
# profile has it by being this table, not by a flag of its own that could disagree.
HALF_BACK_TABLE = "French Roulette Gold"
# What a zero at the first step hands back there, as a share of the base unit (rounded to cents
# and added to the balance unrounded); the spin still counts as a miss.
HALF_BACK_SHARE = 0.5

# The largest amount the sandbox plays or plans with: beyond it a balance's float is too coarse
# for every cent to be told apart, so neither the table's ledger nor the exact solver could hold it.
LARGEST_AMOUNT = 10**11
# The most chases a series plays or forecasts: a million played chases take the better part of an
# hour, and a longer series' bankroll would outgrow what the forecast can hold in memory.
MOST_CHASES = 1_000_000

# How many simulated chases `Velmora_Percentage` plays for one estimate.
RUNS_PER_ESTIMATE = 10000

# The ways a chase ends, as the run files and the charts name them.
GOAL, LOSS_LIMIT, TABLE_MAXIMUM, LADDER_OUT, NO_BET = (
    "goal",
    "loss-limit",
    "straight-up-maximum",
    "36-misses",
    "no-bet",
)
