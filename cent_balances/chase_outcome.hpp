// What follows from the visits of every node: the chance of each ending, the expected spins and
// cycles, and the chance of every balance the chase ends on.
#pragma once

#include "cent_balances/chase_lattice.hpp"
#include "cent_balances/cycle_graph.hpp"
#include "pyext/raw_allocator.hpp"

#include <cstdint>

namespace velmora::exact {

struct Outcome {
    double goal = 0.0;
    double loss_limit = 0.0;
    double misses = 0.0;
    double spins = 0.0;
    double cycles = 0.0;
    // Every way a cycle ends the chase, as the cents it ends on and the chance: each balance once
    // and in ascending order where the lattice is small beside the nodes, else in no order.
    pyext::Vector<std::int64_t> cents;
    pyext::Vector<double> chances;
};

// The outcome of the chase whose nodes are visited `visits` times each.
Outcome settle(const Chase& chase, const CycleGraph& graph, const pyext::Vector<double>& visits);

}  // namespace velmora::exact
