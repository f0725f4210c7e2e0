"""An example of a betting system of your own, for `velmora-sandbox compare --system-file`.

"Dozen climb": one unit on the first dozen; after two misses in a row the stake doubles, up to 4
units; a win puts it back to one unit; the player walks away after the sixth win.

The sandbox imports this file and solves the system exactly beside the others. A system is five
names at the top of its file:

- `name`: what the comparison calls it;
- `start`: the first state, anything hashable (a number, a tuple; not a list);
- `bet(state, balance)`: the bet from that state with that balance (the number the host would hand
  over: an int for whole amounts, else a float), as (kind, stake) with the stake in the table's
  money; or None to stop. The kinds: "even money", "dozen or column", "six-line", "corner",
  "street", "split", "straight up";
- `after_win(state)` and `after_miss(state)`: the next state. A zero at a table that hands half
  an even-money stake back is a miss, unless the file has `after_half_back(state)` as well.

The sandbox ends the play at the goal, and where the next stake is more than what is left above
the loss limit. It refuses a stake the table does not take (not whole cents, no chips for it, a
number straight up above the table's maximum), and a system whose states keep growing while the
balance stays between the loss limit and the goal: keep the state to what the next bet needs.
"""

name = "Dozen climb"
UNIT = 1  # in the table's money
start = (0, 0)  # (misses in a row, wins so far)


def bet(state, balance):
    misses, wins = state
    if wins == 6:
        return None  # walks away: the comparison counts it as another ending
    stake = UNIT * min(4, 2 ** (misses // 2))
    return ("dozen or column", stake)


def after_win(state):
    return (0, state[1] + 1)


def after_miss(state):
    misses, wins = state
    return (min(misses + 1, 4), wins)  # the stake stops growing at 4 units, so can the count
