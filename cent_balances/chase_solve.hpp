// The solve of one chase, in one direction: the search finds the cycles of every balance the
// chase can reach, this chooses how their visits are solved (as one band, or group by group),
// and the outcome follows from the visits.
#pragma once

#include "cent_balances/chase_lattice.hpp"
#include "cent_balances/chase_outcome.hpp"
#include "cent_balances/checkpoints.hpp"

#include <cstdint>

namespace velmora::exact {

struct Solved {
    Outcome outcome;
    std::int64_t reached = 0;   // balances reached, those where the chase ends or above the horizon included
    std::int32_t together = 0;  // the most nodes solved as one: in one group, or all of them in a band
};

// `chase` as read and checked by the module; its lattice's horizon worked out.
Solved solve_chase(const Chase& chase, Checkpoints& checkpoints);

}  // namespace velmora::exact
