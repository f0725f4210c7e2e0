// Node numbers for the wins of a searched graph: each win that lands on a node names it by its
// lattice index until these give it the node's number, which the groups and their sweeps read.
#pragma once

#include "cent_balances/chase_lattice.hpp"
#include "cent_balances/cycle_graph.hpp"
#include "cent_balances/lattice_marks.hpp"
#include "pyext/raw_allocator.hpp"

#include <cstdint>

namespace velmora::exact {

// Gives every win of the graph its node's number, by the marks of the balances the search
// reached; every node, in ascending order of balance.
pyext::Vector<std::int32_t> number_nodes(CycleGraph& graph, Bitset reached, const Lattice& lattice);

}  // namespace velmora::exact
