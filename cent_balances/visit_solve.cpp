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

    pyext::Vector<double> run()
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
    pyext::Vector<double> visits_;
    pyext::Vector<double> inflow_;  // chance waiting at each node, not yet played out
    LandingBuffer buffer_;
    std::int64_t work_ = 0;
    std::int64_t next_checkpoint_ = work_between_checkpoints;
};

}  // namespace

pyext::Vector<double> solve_visits(const CycleGraph& graph, Checkpoints& checkpoints)
{
    return Solver(graph, checkpoints).run();
}

}  // namespace velmora::exact
