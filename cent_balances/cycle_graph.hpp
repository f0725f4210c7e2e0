// The cycles of every balance a chase can reach from its start, as the search leaves them for
// the solve: the graph of nodes and where their wins land, and, once grouped, the groups of
// nodes that reach one another (strongly connected components) in an order to solve them in.
//
// A node is a reachable balance that plays, up to the lattice's horizon; nodes are numbered in
// about the order of their balances (see cycle_search.hpp). Each keeps where every win of its
// cycle lands (a node, a balance where the chase ends, or nothing where the step is not played or
// lands above the horizon) and where each path of its cycle ends unwon; a node whose cycle is a
// kept one shifted (cycle_templates.hpp) keeps only the pattern it follows. The search leaves
// each win naming its node by the lattice index: the band solve reads them so, and the groups
// are found once node_numbers.hpp has given every win its node's number.
#pragma once

#include "cent_balances/chase_lattice.hpp"
#include "pyext/raw_allocator.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace velmora::exact {

// A win column's landing: a node's lattice index or, once numbered, its number; or one of these.
inline constexpr std::int32_t not_played = -1;  // a step not played, or a landing above the horizon
// A landing where the chase ends (on the goal, or below what the loss limit lets stake):
// ending_at(index) for the lattice index.
inline constexpr std::int32_t ending_at(std::int32_t index) noexcept { return -2 - index; }
inline constexpr std::int32_t ending_index(std::int32_t landing) noexcept { return -2 - landing; }

struct Node {
    double keeps;                           // 1 - the chance that its cycle lands on its own balance again
    std::int32_t index;                     // the balance's lattice index
    float drift;                            // the chance that its wins land higher, less the chance they land lower
    std::array<std::int32_t, 2> end_index;  // per fork: the lattice index where the path ends unwon
    std::array<std::uint8_t, 2> taken;      // per fork: the steps played on that path
    bool ends_by_winning;                   // whether a win of its cycle ends the chase
    // Where its wins' landings are: their slot, or -1 - the pattern they follow (see add_shifted).
    std::int32_t landings;
};

// Win columns of a cycle at most: step 0, then steps 1 on after a miss and after a zero.
inline constexpr int most_columns = 2 * steps - 1;
using LandingBuffer = std::array<std::int32_t, most_columns>;

class CycleGraph {
public:
    int columns = 0;  // win columns per cycle: one per step, or step 0 and then both forks
    int forks = 0;    // paths a cycle may end on unwon: one, or two after a zero at step 0
    pyext::Vector<double> column_chance;

    // Once grouped (cycle_groups.hpp): the nodes group by group, in an order in which every win
    // lands in its own group or a later one; inside a larger group, by balance, upwards or
    // downwards.
    pyext::Vector<std::int32_t> order;
    pyext::Vector<std::int32_t> group_end;  // where each group ends in `order`

    std::int64_t reached = 0;  // balances reached, those where the chase ends or above the horizon included
    std::int32_t start = 0;    // the start's node, played first
    // The furthest any win lands below its cycle's start and above it, on a node, in indices.
    std::int32_t lands_below = 0;
    std::int32_t lands_above = 0;

    std::int32_t nodes() const noexcept { return nodes_; }
    Node& node(std::int32_t at) noexcept { return node_blocks_[block(at)][within(at)]; }
    const Node& node(std::int32_t at) const noexcept { return node_blocks_[block(at)][within(at)]; }
    // The landing of each win column of the node's cycle, which keeps its own: a win that lands
    // on its own node is none of them, but is left out of the share the node keeps.
    std::int32_t* wins(std::int32_t at) noexcept { return slot(node(at).landings); }
    const std::int32_t* wins(std::int32_t at) const noexcept { return slot(node(at).landings); }
    // The same for any node: those that follow a pattern are worked out into `buffer`.
    const std::int32_t* wins(std::int32_t at, LandingBuffer& buffer) const noexcept
    {
        const std::int32_t landings = node(at).landings;
        if (landings >= 0) {
            return slot(landings);
        }
        const std::int32_t* moves = pattern(-1 - landings);
        const std::int32_t index = node(at).index;
        if (numbers_.empty()) {
            for (std::size_t step = 0; step < steps; ++step) {
                buffer[step] = moves[step] == 0 ? not_played : index + moves[step];
            }
        } else {
            const std::int32_t* number = numbers_.data() - numbered_from_;
            for (std::size_t step = 0; step < steps; ++step) {
                buffer[step] = moves[step] == 0 ? not_played : number[index + moves[step]];
            }
        }
        return buffer.data();
    }
    // From here on, the wins that follow a pattern land on node numbers: `numbers` holds the node
    // of each lattice index from `from` (those of the other wins are numbered where they are kept).
    void number_patterns(pyext::Vector<std::int32_t> numbers, std::int32_t from)
    {
        numbers_ = std::move(numbers);
        numbered_from_ = from;
    }

    // A node more, at the end, that keeps its wins' landings; they are not played until told otherwise.
    std::int32_t add()
    {
        const std::int32_t at = add_node();
        node(at).landings = add_slot();
        return at;
    }
    // A node more whose cycle lands its wins as `pattern` does, shifted to its balance.
    std::int32_t add_shifted(std::int32_t pattern)
    {
        const std::int32_t at = add_node();
        node(at).landings = -1 - pattern;
        return at;
    }
    // A pattern of landings: how far each step's win lands from its cycle's start (0 for one that
    // lands back on it), for a cycle without forks that plays every step.
    std::int32_t add_pattern(const std::int32_t* moves)
    {
        patterns_.insert(patterns_.end(), moves, moves + steps);
        return static_cast<std::int32_t>(patterns_.size() / steps) - 1;
    }
    std::int32_t patterns() const noexcept { return static_cast<std::int32_t>(patterns_.size() / steps); }
    const std::int32_t* pattern(std::int32_t id) const noexcept
    {
        return patterns_.data() + static_cast<std::size_t>(id) * steps;
    }
    // The pattern the node's wins follow; -1 where it keeps landings of its own.
    std::int32_t pattern_of(std::int32_t at) const noexcept
    {
        const std::int32_t landings = node(at).landings;
        return landings < 0 ? -1 - landings : -1;
    }
    // Gives every node that follows a pattern landings of its own.
    void keep_all_landings()
    {
        LandingBuffer buffer;
        for (std::int32_t at = 0; at < nodes_; ++at) {
            if (node(at).landings < 0) {
                const std::int32_t* wins = this->wins(at, buffer);
                const std::int32_t landings = add_slot();
                std::copy(wins, wins + columns, slot(landings));
                node(at).landings = landings;
            }
        }
        pyext::Vector<std::int32_t>().swap(patterns_);
    }

private:
    // In blocks, so that growing never copies them all at once.
    static constexpr int block_shift = 4;
    static std::size_t block(std::int32_t at) noexcept { return static_cast<std::size_t>(at) >> block_shift; }
    static std::size_t within(std::int32_t at) noexcept
    {
        return static_cast<std::size_t>(at) & ((std::size_t{1} << block_shift) - 1);
    }

    std::int32_t add_node()
    {
        if (within(nodes_) == 0) {
            node_blocks_.emplace_back(std::size_t{1} << block_shift);
        }
        return nodes_++;
    }
    std::int32_t add_slot()
    {
        if (within(slots_) == 0) {
            landing_blocks_.emplace_back(static_cast<std::size_t>(columns) << block_shift, not_played);
        }
        return slots_++;
    }
    std::int32_t* slot(std::int32_t at) noexcept { return landing_blocks_[block(at)].data() + within(at) * columns; }
    const std::int32_t* slot(std::int32_t at) const noexcept
    {
        return landing_blocks_[block(at)].data() + within(at) * columns;
    }

    std::int32_t nodes_ = 0;
    std::int32_t slots_ = 0;
    pyext::Vector<pyext::Vector<Node>> node_blocks_;
    pyext::Vector<pyext::Vector<std::int32_t>> landing_blocks_;  // by slot
    pyext::Vector<std::int32_t> patterns_;                       // `steps` moves each
    pyext::Vector<std::int32_t> numbers_;                        // see number_patterns
    std::int32_t numbered_from_ = 0;
};

}  // namespace velmora::exact
