// How far above its start a chase climbs with a chance that any result could show.
//
// Every cycle but the last ends in a win, and a win at step s lifts the balance by at most r_s
// cents: its credit's cents rounded up, less s + 1 stakes each rounded down (at a half-back
// table, plus what a zero hands back and a cent of its rounding). The cycles' wins are
// independent, so for any theta > 0 with M = sum_s win_at[s] * exp(theta * r_s) < 1, the
// expected number of cycles that start D cents or more above the start is at most
//
//     sum_j P(j cycles won, climbing D) <= sum_j exp(-theta * D) * M**j = exp(-theta * D) / (1 - M)
//
// (Markov's inequality on exp(theta * climb)). The smallest D that puts this under 2**-90, over a
// grid of theta, gives the horizon: every cycle that starts above it, and all that it leads to,
// add up to less than what the solve already leaves out of a single balance's visits.
#pragma once

#include "cent_balances/chase_lattice.hpp"

#include <cstdint>

namespace velmora::exact {

// The highest lattice index, from the start to the last that plays, below the horizon.
std::int32_t climb_horizon(const Chase& chase);

}  // namespace velmora::exact
