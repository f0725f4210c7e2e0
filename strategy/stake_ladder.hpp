// The stake ladder: one stake of one base unit on the spot of the chase's current rung,
// clicked chip by chip through the host, then charged to the balance.
#pragma once

#include "pyext/ref.hpp"
#include "pyext/turns.hpp"

namespace velmora {

// Places the bet of `step` (0 to 35) for the lucky `number` and returns the new balance:
// round(balance - base_unit, 2) when a rung placed a bet, `balance` itself when none did.
// Every turn of its loops takes one of the run's `turns`.
pyext::Owned place_ladder_bet(pyext::Borrowed module, pyext::LoopTurns& turns, int step, pyext::Borrowed number,
                              pyext::Borrowed unit_counts_dict, pyext::Borrowed balance, pyext::Borrowed base_unit,
                              pyext::Borrowed casino, pyext::Borrowed table, pyext::Borrowed currency,
                              pyext::Borrowed initial_balance, pyext::Borrowed version);

}  // namespace velmora
