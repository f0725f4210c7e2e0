// The groups of nodes that reach one another (strongly connected components), in an order to
// solve them in: every win lands in its own group or a later one.
#pragma once

#include "cent_balances/cycle_graph.hpp"
#include "pyext/raw_allocator.hpp"

#include <cstdint>

namespace velmora::exact {

// Fills the graph's `order` and `group_end`, its wins landing on node numbers: each larger
// group's nodes by balance, upwards, or downwards where its wins drift down. `in_order` holds
// every node, by balance.
void group_nodes(CycleGraph& graph, const pyext::Vector<std::int32_t>& in_order);

}  // namespace velmora::exact
