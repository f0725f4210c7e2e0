// The arguments of solve() read into the chase's own storage. Every sequence is first copied
// into a tuple of its own, which runs no Python code; only then are the items converted, from
// the copies, each under a reference of its own. An item's __index__ or __float__ may change or
// empty the caller's lists, and nothing that is read changes with them.
//
//     lattice = (low, stride, size, first, last, start)
//     amounts = (base_unit, bet, floor, target)
//     half_back = None or (amount, zero_share)
//     ladder = (credits, slots, win_at, reach, spins_within)
//     fixed_moves = the stake's move and each credit's, in lattice indices, or None for each
//
// Each sequence a tuple or a list.
#pragma once

#include "cent_balances/chase_lattice.hpp"
#include "pyext/ref.hpp"

namespace velmora::exact {

// The chase the arguments describe, as read: TypeError or ValueError where one is not of that
// shape or a number does not fit where it is kept. What is read is not yet checked
// (chase_checks.hpp), and the lattice's horizon is its last index that plays.
Chase read_chase(pyext::Borrowed lattice, pyext::Borrowed amounts, pyext::Borrowed half_back, pyext::Borrowed ladder,
                 pyext::Borrowed fixed_moves);

}  // namespace velmora::exact
