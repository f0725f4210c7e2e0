// How often the chase starts a cycle at each node (its visits), group by group.
//
// The visits solve (I - P^T) visits = [start], P[i, j] being the chance that a cycle from i wins
// its way to j. Taken group by group in the search's order, every group's inflow is known
// before it is solved, and a group of one is solved at once. In a larger group the nodes reach
// one another, though rarely downwards: a win lands below its cycle's start only through
// rounding. Such a group is solved by Gauss-Seidel sweeps over its nodes in the order of their
// balances (upwards, or downwards where its wins drift down), each node's new visits handed on
// at once along its wins; a sweep leaves undone only what the contrary wins handed back, and the
// sweeps stop once that is a negligible share of what came into the group. The system is an
// M-matrix, so the sweeps converge whatever the group.
//
// A node whose inflow stays below `negligible` is never played out: whatever it would hand on,
// over every node of the budget, adds up to far less than the chances' own rounding.
#pragma once

#include "cent_balances/checkpoints.hpp"
#include "cent_balances/cycle_graph.hpp"
#include "pyext/raw_allocator.hpp"

namespace velmora::exact {

// The share of what came into a group that its last sweep may hand back unsolved: under half
// of the last place of 1.
inline constexpr double settled = 0x1p-54;

// The visits of each node of a graph grouped by group_nodes (cycle_groups.hpp).
pyext::Vector<double> solve_visits(const CycleGraph& graph, Checkpoints& checkpoints);

}  // namespace velmora::exact
