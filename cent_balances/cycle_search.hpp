// The search: plays out the cycle of every balance a chase can reach from its start, once each,
// and keeps them as the nodes of a graph (cycle_graph.hpp), their wins landing on lattice
// indices. It decides nothing about how the graph is solved.
//
// The balances are played in ascending order, as a scan finds them marked; one that rounding
// lands below the scan is played before the scan moves on. Nodes then lie in about the order of
// their balances, and so do the nodes each one's wins land on.
#pragma once

#include "cent_balances/chase_lattice.hpp"
#include "cent_balances/checkpoints.hpp"
#include "cent_balances/cycle_graph.hpp"
#include "cent_balances/lattice_marks.hpp"

namespace velmora::exact {

struct Searched {
    CycleGraph graph;
    Bitset reached;  // the lattice indices reached, the nodes' among them
};

Searched search_cycles(const Chase& chase, Checkpoints& checkpoints);

}  // namespace velmora::exact
