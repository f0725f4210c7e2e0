/*
 * solve_chase searches the cycles first. When suits_a_band accepts the graph, it solves the visits
 * as one band; otherwise it numbers the nodes and groups them into components that are solved
 * group by group. settle then turns the visits into the outcome.
 */
#include "cent_balances/chase_solve.hpp"

#include "cent_balances/band_solve.hpp"
#include "cent_balances/cycle_groups.hpp"
#include "cent_balances/cycle_search.hpp"
#include "cent_balances/node_numbers.hpp"
#include "cent_balances/visit_solve.hpp"

#include <algorithm>
#include <utility>

namespace velmora::exact {
namespace {

// The most nodes of any one group.
std::int32_t largest_group(const CycleGraph& graph)
{
    // group_end holds where each group ends in order, so each group's size is the gap from the
    // previous end.
    std::int32_t largest = 0, begin = 0;
    for (const std::int32_t end : graph.group_end) {
        largest = std::max(largest, end - begin);
        begin = end;
    }
    return largest;
}

}  // namespace

Solved solve_chase(const Chase& chase, Checkpoints& checkpoints)
{
    Solved solved;
    Searched searched = search_cycles(chase, checkpoints);
    CycleGraph& graph = searched.graph;
    solved.reached = graph.reached;
    pyext::Vector<double> visits;
    if (suits_a_band(graph)) {
        // The band path never numbers nodes, so the reached set is dropped here.
        searched.reached = Bitset(0);
        visits = solve_band(chase, graph, checkpoints);
        // With no win landing lower, no balance leads back to another.
        solved.together = graph.lands_below == 0 ? 1 : graph.nodes();
    } else {
        group_nodes(graph, number_nodes(graph, std::move(searched.reached), chase.lattice));
        visits = solve_visits(graph, checkpoints);
        solved.together = largest_group(graph);
    }
    solved.outcome = settle(chase, graph, visits);
    return solved;
}

}  // namespace velmora::exact
