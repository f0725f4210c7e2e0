// The native engine of the goal probability estimate. It plays the estimate's chases itself
// whenever its answer is the general engine's, bit for bit: the same count, and the module's
// generator left in the same state.
#pragma once

#include "pyext/ref.hpp"

namespace velmora::native {

// Plays runs `run` to `repetition - 1` of an estimate natively, as far as it can answer
// exactly, adding the chases that reached the goal to `reached_goal` and advancing `run`
// past the runs played. Whatever is left (all of it, when the native engine cannot stand in
// for the simulator) is for the general engine. Raises whatever a pending signal handler
// raises, with the generator at the state the chases played so far left it.
void play_estimate(pyext::Borrowed module, pyext::Borrowed base_unit, pyext::Borrowed initial_balance,
                   pyext::Borrowed goal, pyext::Borrowed max_loss, long repetition, long& run, long& reached_goal);

}  // namespace velmora::native
