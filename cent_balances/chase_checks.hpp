// What the solve can solve, checked before any of it runs: a chase whose amounts are finite and
// within the range where round(x, 2) is exact, whose chances are chances that add up to at most
// 1, whose lattice holds every balance in cents and every index with room to spare, and whose
// moves go the way the search takes them: a stake never raises the balance, a win never lowers
// it (a win lands below its cycle's start only by the stakes before it). Anything else could
// overflow an index or an amount, read past the rounding bits, or keep the sweeps from ending.
#pragma once

#include "cent_balances/chase_lattice.hpp"

namespace velmora::exact {

// Raises ValueError, saying what is out of range, unless the solve can solve `chase`.
void check_chase(const Chase& chase);

}  // namespace velmora::exact
