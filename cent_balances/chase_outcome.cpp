#include "cent_balances/chase_outcome.hpp"

namespace velmora::exact {
namespace {

// The chance of ending on each balance: summed in a table over the lattice where that costs a
// few bytes a node, so that each balance is handed back once; otherwise listed as it comes.
class Endings {
public:
    Endings(const Lattice& lattice, std::int32_t nodes, Outcome& outcome)
        : lattice_(lattice), outcome_(outcome), tabled_(lattice.size <= 8 * std::int64_t{nodes}),
          by_index_(tabled_ ? static_cast<std::size_t>(lattice.size) : 0, 0.0)
    {}

    void add(std::int32_t index, double chance)
    {
        if (tabled_) {
            by_index_[static_cast<std::size_t>(index)] += chance;
        } else {
            outcome_.cents.push_back(lattice_.cents(index));
            outcome_.chances.push_back(chance);
        }
    }

    // Lists what the table summed, in ascending order of balance.
    void list()
    {
        for (std::int32_t index = 0; index < static_cast<std::int32_t>(by_index_.size()); ++index) {
            if (by_index_[static_cast<std::size_t>(index)] != 0.0) {
                outcome_.cents.push_back(lattice_.cents(index));
                outcome_.chances.push_back(by_index_[static_cast<std::size_t>(index)]);
            }
        }
    }

private:
    const Lattice& lattice_;
    Outcome& outcome_;
    bool tabled_;
    pyext::Vector<double> by_index_;
};

// The wins of the node's cycle that end the chase, on the goal or below what the loss limit
// lets stake, over `times` visits.
void settle_wins(const Chase& chase, const CycleGraph& graph, std::int32_t node, double times, Endings& endings,
                 Outcome& outcome)
{
    LandingBuffer buffer;
    const std::int32_t* wins = graph.wins(node, buffer);
    for (int column = 0; column < graph.columns; ++column) {
        if (wins[column] >= not_played) {
            continue;  // a node, or a step not played
        }
        const std::int32_t index = ending_index(wins[column]);
        const double chance = times * graph.column_chance[static_cast<std::size_t>(column)];
        (static_cast<double>(chase.lattice.cents(index)) / 100.0 >= chase.amounts.target ? outcome.goal
                                                                                         : outcome.loss_limit) +=
            chance;
        endings.add(index, chance);
    }
}

// The paths of the node's cycle that end unwon, by the loss limit or on the last miss, over
// `times` visits; gives the spins a cycle from it plays on average.
double settle_paths(const Chase& chase, const CycleGraph& graph, const Node& ends, double times, Endings& endings,
                    Outcome& outcome)
{
    const Ladder& ladder = chase.ladder;
    const bool half = chase.half_back.has_value();
    const double zero = half ? chase.half_back->zero_share : 0.0;
    const double other = 1.0 - zero;
    const int full = half ? steps - 1 : steps;  // steps of a path that misses them all
    double spins = half ? 1.0 : 0.0;
    for (int fork = 0; fork < graph.forks; ++fork) {
        const int taken = ends.taken[static_cast<std::size_t>(fork)];
        // After a zero or any other miss at step 0, a path plays on from step 1.
        const int reached = half ? 1 + taken : taken;
        const double share = !half ? 1.0 : fork == 0 ? other : zero;
        const double chance = times * (share * ladder.reach[reached]);
        (taken == full ? outcome.misses : outcome.loss_limit) += chance;
        spins += half ? share * (ladder.spins_within[reached] - 1.0) : ladder.spins_within[reached];
        endings.add(ends.end_index[static_cast<std::size_t>(fork)], chance);
    }
    return spins;
}

}  // namespace

Outcome settle(const Chase& chase, const CycleGraph& graph, const pyext::Vector<double>& visits)
{
    Outcome outcome;
    Endings endings(chase.lattice, graph.nodes(), outcome);
    for (std::int32_t node = 0; node < graph.nodes(); ++node) {
        const double times = visits[static_cast<std::size_t>(node)];
        if (times == 0.0) {
            continue;
        }
        outcome.cycles += times;
        const Node& ends = graph.node(node);
        if (ends.ends_by_winning) {
            settle_wins(chase, graph, node, times, endings, outcome);
        }
        const double spins = settle_paths(chase, graph, ends, times, endings, outcome);
        outcome.spins += times * spins;
    }
    endings.list();
    return outcome;
}

}  // namespace velmora::exact
