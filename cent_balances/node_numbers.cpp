#include "cent_balances/node_numbers.hpp"

#include <utility>

namespace velmora::exact {
namespace {

// The node of each reachable balance that plays, by its lattice index: in a table over every
// balance that plays where the reachable ones are dense enough for it to cost a few bytes each;
// otherwise by the balance's rank among them, counted from the marks. Below the horizon, every
// balance marked that plays is a node.
class NodeNumbers {
public:
    NodeNumbers(Bitset& seen, const Lattice& lattice, const CycleGraph& graph)
        : seen_(seen), first_(lattice.first), span_(std::int64_t{lattice.horizon} - lattice.first + 1)
    {
        const std::int32_t nodes = graph.nodes();
        if (span_ <= 8 * std::int64_t{nodes}) {
            table_.resize(static_cast<std::size_t>(span_));
            for (std::int32_t node = 0; node < nodes; ++node) {
                table_[static_cast<std::size_t>(graph.node(node).index - first_)] = node;
            }
            return;
        }
        seen.count();
        before_ = seen.below(lattice.first);
        ranked_.resize(static_cast<std::size_t>(nodes));
        for (std::int32_t node = 0; node < nodes; ++node) {
            ranked_[static_cast<std::size_t>(seen.below(graph.node(node).index) - before_)] = node;
        }
    }

    // Gives each of `count` landings, those that are nodes, its node's number.
    void number(std::int32_t* landings, int count) const
    {
        if (!table_.empty()) {
            const std::int32_t* table = table_.data() - first_;
            for (int at = 0; at < count; ++at) {
                landings[at] = landings[at] >= 0 ? table[landings[at]] : landings[at];
            }
            return;
        }
        for (int at = 0; at < count; ++at) {
            if (landings[at] >= 0) {
                landings[at] = ranked_[static_cast<std::size_t>(seen_.below(landings[at]) - before_)];
            }
        }
    }

    bool tabled() const noexcept { return !table_.empty(); }
    // The table, by index from the first that plays; the numbers are not to be asked for again.
    pyext::Vector<std::int32_t> take_table() noexcept { return std::move(table_); }

    // Every node, in ascending order of balance.
    pyext::Vector<std::int32_t> in_order() const
    {
        if (table_.empty()) {
            return ranked_;
        }
        pyext::Vector<std::int32_t> nodes;
        for (std::int32_t at = 0; at < span_; ++at) {
            if (seen_.test(first_ + at)) {
                nodes.push_back(table_[static_cast<std::size_t>(at)]);
            }
        }
        return nodes;
    }

private:
    const Bitset& seen_;
    std::int32_t first_;
    std::int64_t span_;  // from the first index that plays to the horizon
    std::int32_t before_ = 0;
    pyext::Vector<std::int32_t> table_;   // by index, from the first that plays
    pyext::Vector<std::int32_t> ranked_;  // by rank
};

}  // namespace

pyext::Vector<std::int32_t> number_nodes(CycleGraph& graph, Bitset reached, const Lattice& lattice)
{
    NodeNumbers number(reached, lattice, graph);
    // The wins that follow a pattern are numbered as they are read, through the table; without
    // one, each is given landings of its own to number.
    if (!number.tabled()) {
        graph.keep_all_landings();
    }
    for (std::int32_t node = 0; node < graph.nodes(); ++node) {
        if (graph.pattern_of(node) < 0) {
            number.number(graph.wins(node), graph.columns);
        }
    }
    pyext::Vector<std::int32_t> in_order = number.in_order();
    if (number.tabled()) {
        graph.number_patterns(number.take_table(), lattice.first);
    }
    return in_order;
}

}  // namespace velmora::exact
