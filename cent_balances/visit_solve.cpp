#include "cent_balances/visit_solve.hpp"

#include <algorithm>

namespace velmora::exact {
namespace {

constexpr std::int64_t work_between_checkpoints = std::int64_t{1} << 16;  // nodes played out

class Solver {
public:
    Solver(const CycleGraph& graph, Checkpoints& checkpoints)
        : graph_(graph), checkpoints_(checkpoints), visits_(static_cast<std::size_t>(graph.nodes()), 0.0),
          inflow_(static_cast<std::size_t>(graph.nodes()), 0.0)
    {}

    Vector<double> run()
    {
        inflow_[static_cast<std::size_t>(graph_.start)] = 1.0;
        std::int32_t begin = 0;
        for (const std::int32_t end : graph_.group_end) {
            if (end - begin == 1) {
                play_out(graph_.order[static_cast<std::size_t>(begin)]);
                count(1);
            } else {
                sweep(graph_.order.data() + begin, graph_.order.data() + end);
            }
            begin = end;
        }
        checkpoints_.solved(graph_.nodes(), graph_.nodes());
        return std::move(visits_);
    }

private:
    // Plays out the inflow waiting at `node`: adds it to its visits and hands it on along its wins.
    void play_out(std::int32_t node)
    {
        const auto at = static_cast<std::size_t>(node);
        const double waiting = inflow_[at];
        if (!(waiting > negligible)) {
            return;
        }
        inflow_[at] = 0.0;
        const double visits = waiting / graph_.node(node).keeps;
        visits_[at] += visits;
        const std::int32_t* wins = graph_.wins(node, buffer_);
        const double* chance = graph_.column_chance.data();
        for (int column = 0; column < graph_.columns; ++column) {
            if (wins[column] >= 0) {
                inflow_[static_cast<std::size_t>(wins[column])] += chance[column] * visits;
            }
        }
    }

    // Gauss-Seidel sweeps over one group's nodes, in order. Every node is played out before any
    // node after it, so what waits in the group after a sweep is what its wins handed back; the
    // sweeps stop once that is a negligible share of what came into the group, so that all the
    // groups of a chase leave out less than about 2**-54 times its expected cycles.
    void sweep(const std::int32_t* first, const std::int32_t* last)
    {
        const double entered = waiting(first, last);
        for (;;) {
            for (const std::int32_t* node = first; node != last; ++node) {
                play_out(*node);
            }
            count(last - first);
            if (!(waiting(first, last) > settled * entered)) {
                break;
            }
        }
    }

    // The chance waiting on the nodes from `first` to `last` that a sweep would play out; what
    // waits below `negligible` never is, and must not keep the sweeps going.
    double waiting(const std::int32_t* first, const std::int32_t* last) const
    {
        double chance = 0.0;
        for (const std::int32_t* node = first; node != last; ++node) {
            const double waiting = inflow_[static_cast<std::size_t>(*node)];
            chance += waiting > negligible ? waiting : 0.0;
        }
        return chance;
    }

    void count(std::int64_t nodes)
    {
        work_ += nodes;
        if (work_ >= next_checkpoint_) {
            next_checkpoint_ = work_ + work_between_checkpoints;
            checkpoints_.solved(std::min<std::int64_t>(work_, graph_.nodes()), graph_.nodes());
        }
    }

    const CycleGraph& graph_;
    Checkpoints& checkpoints_;
    Vector<double> visits_;
    Vector<double> inflow_;  // chance waiting at each node, not yet played out
    LandingBuffer buffer_;
    std::int64_t work_ = 0;
    std::int64_t next_checkpoint_ = work_between_checkpoints;
};

}  // namespace

Vector<double> solve_visits(const CycleGraph& graph, Checkpoints& checkpoints)
{
    return Solver(graph, checkpoints).run();
}

Outcome settle(const Chase& chase, const CycleGraph& graph, const Vector<double>& visits)
{
    const Ladder& ladder = chase.ladder;
    const Lattice& lattice = chase.lattice;
    Outcome outcome;
    // The chance of ending on each balance: summed in a table over the lattice where that costs
    // a few bytes a node, so that each balance is handed back once; otherwise listed as it comes.
    const bool tabled = lattice.size <= 8 * std::int64_t{graph.nodes()};
    Vector<double> by_index(tabled ? static_cast<std::size_t>(lattice.size) : 0, 0.0);
    const auto end_on = [&](std::int32_t index, double chance) {
        if (tabled) {
            by_index[static_cast<std::size_t>(index)] += chance;
        } else {
            outcome.cents.push_back(lattice.cents(index));
            outcome.chances.push_back(chance);
        }
    };
    const double zero = chase.half_back ? chase.half_back->zero_share : 0.0;
    const double other = 1.0 - zero;
    const int full = chase.half_back ? steps - 1 : steps;  // steps of a path that misses them all
    LandingBuffer buffer;
    for (std::int32_t node = 0; node < graph.nodes(); ++node) {
        const double times = visits[static_cast<std::size_t>(node)];
        if (times == 0.0) {
            continue;
        }
        outcome.cycles += times;
        const Node& ends = graph.node(node);
        const std::int32_t* wins = ends.ends_by_winning ? graph.wins(node, buffer) : nullptr;
        for (int column = 0; ends.ends_by_winning && column < graph.columns; ++column) {
            if (wins[column] >= not_played) {
                continue;  // a node, or a step not played
            }
            const std::int32_t index = ending_index(wins[column]);
            const double chance = times * graph.column_chance[static_cast<std::size_t>(column)];
            (static_cast<double>(lattice.cents(index)) / 100.0 >= chase.amounts.target ? outcome.goal
                                                                                       : outcome.loss_limit) += chance;
            end_on(index, chance);
        }
        double spins = chase.half_back ? 1.0 : 0.0;
        for (int fork = 0; fork < graph.forks; ++fork) {
            const int taken = ends.taken[static_cast<std::size_t>(fork)];
            // After a zero or any other miss at step 0, a path plays on from step 1.
            const int reached = chase.half_back ? 1 + taken : taken;
            const double share = !chase.half_back ? 1.0 : fork == 0 ? other : zero;
            const double chance = times * (share * ladder.reach[reached]);
            (taken == full ? outcome.misses : outcome.loss_limit) += chance;
            spins += chase.half_back ? share * (ladder.spins_within[reached] - 1.0) : ladder.spins_within[reached];
            end_on(ends.end_index[static_cast<std::size_t>(fork)], chance);
        }
        outcome.spins += times * spins;
    }
    for (std::int32_t index = 0; index < static_cast<std::int32_t>(by_index.size()); ++index) {
        if (by_index[static_cast<std::size_t>(index)] != 0.0) {
            outcome.cents.push_back(lattice.cents(index));
            outcome.chances.push_back(by_index[static_cast<std::size_t>(index)]);
        }
    }
    return outcome;
}

}  // namespace velmora::exact
