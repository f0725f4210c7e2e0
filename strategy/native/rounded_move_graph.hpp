// A memo of the balance changes that need rounding at each use (base units such as 0.125 or
// 2.675, whose sums land on or near a tie for some balances). Rounding a sum exactly costs
// far more than the rest of a spin, and a chase keeps returning to the same few balances,
// so each change is rounded once per balance, the first time a chase meets it, and then
// read from a table.
//
// A spin moves the balance in one of a few ways: slot 0 is the stake alone (a miss), slot
// 1 + i the stake followed by credit i (a win). The memo is a graph: each balance a chase
// has stood on is a node, numbered in the order chases first reach it, and its row holds,
// by slot, the node the move leads to. A chase then carries its node, not its balance, and
// from one spin to the next there is one read: no addition, no decoding, nothing else that
// waits for it. The rows of the balances in use lie together, however far apart the balances
// are (2.675 moves 267 or 268 cents a unit), and however wide the range between the limits:
// the memory follows the balances reached, not the range.
//
// A move that leaves the range between the limits leads to one of two end nodes, by the side
// it leaves on. A zero entry is one not yet worked out. The number of nodes is bounded: once
// it is reached, a balance not yet in the graph stands on a scratch node whose row stays
// empty, so that every move from it, or to it, is rounded at each use.
#pragma once

#include "strategy/native/balance_transition.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace velmora::native {

class RoundedMoveGraph {
public:
    // Entries in a row: one per slot, the stake and at most seven distinct credits.
    static constexpr unsigned row_width = 8;
    static constexpr std::uint32_t row_bytes = row_width * sizeof(std::uint32_t);
    // A node is named by the offset in bytes of its row: a read at a column and a node then
    // adds the two without scaling, which this processor's loads do a cycle sooner.
    static constexpr std::uint32_t unknown = 0;
    static constexpr std::uint32_t short_of_goal = 1 * row_bytes;
    static constexpr std::uint32_t reached_goal = 2 * row_bytes;
    // Every node from here on is a balance between the limits.
    static constexpr std::uint32_t first_balance = 3 * row_bytes;

    // At most this many nodes: 8 MiB of rows, 2 MiB of balances and 6 MiB of index.
    static constexpr std::size_t default_node_limit = std::size_t{1} << 18;

    // For chases from `start` that end when the balance leaves [loss_floor, goal_line).
    RoundedMoveGraph(const Transition& stake, std::vector<Transition> credits, std::int64_t loss_floor,
                     std::int64_t goal_line, std::int64_t start, std::size_t node_limit = default_node_limit);
    RoundedMoveGraph(const RoundedMoveGraph&) = delete;
    RoundedMoveGraph& operator=(const RoundedMoveGraph&) = delete;

    // The rows, node by node; `read(entries() + slot, node)` is where the move of `slot` leads,
    // or `unknown`. They move when the graph grows, which only first_use does.
    const std::uint32_t* entries() const noexcept { return entries_; }
    static std::uint32_t read(const std::uint32_t* column, std::uint32_t node) noexcept
    {
        return *reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const char*>(column) + node);
    }
    static constexpr std::uint32_t start() noexcept { return start_node; }

    // The balance of a node between the limits.
    std::int64_t balance(std::uint32_t node) const noexcept { return balances_[node / row_bytes]; }

    // Rounds the move of `slot` from `node`, keeps it where both ends are kept nodes, and
    // returns where it leads. Out of line: it is the rare case, and the loops keep their
    // values in registers across it.
    std::uint32_t first_use(std::uint32_t node, unsigned slot) noexcept;

    // The nodes of balances made so far, the start's among them.
    std::size_t balance_nodes() const noexcept { return node_count_ - start_node / row_bytes; }

private:
    static constexpr std::uint32_t scratch = first_balance;
    static constexpr std::uint32_t start_node = scratch + row_bytes;
    // The rows up to the start's are kept in the object itself, so that a graph for which no
    // memory can be had still plays, every move rounded at each use.
    static constexpr std::size_t fixed_rows = start_node / row_bytes + 1;

    struct Release {
        void operator()(void* block) const noexcept { std::free(block); }
    };

    // The node of a balance between the limits, made when it is new; the scratch node, set to
    // that balance, when no more nodes can be made.
    std::uint32_t node_of(std::int64_t balance) noexcept;
    bool make_room() noexcept;
    bool grow_rows() noexcept;
    bool grow_index() noexcept;
    void index(std::int64_t balance, std::uint32_t node) noexcept;

    Transition stake_;
    std::vector<Transition> credits_;
    std::int64_t loss_floor_ = 0;
    std::int64_t goal_line_ = 0;

    std::array<std::uint32_t, fixed_rows * row_width> fixed_entries_{};
    std::array<std::int64_t, fixed_rows> fixed_balances_{};
    std::unique_ptr<std::uint32_t, Release> row_block_;
    std::unique_ptr<std::int64_t, Release> balance_block_;
    std::uint32_t* entries_ = fixed_entries_.data();
    std::int64_t* balances_ = fixed_balances_.data();
    std::size_t row_capacity_ = fixed_rows;
    std::size_t node_limit_ = fixed_rows;
    std::size_t node_count_ = fixed_rows;

    // Open addressing from balance to node, for every node after the start's; an empty place
    // holds node 0.
    std::unique_ptr<std::int64_t, Release> index_balances_;
    std::unique_ptr<std::uint32_t, Release> index_nodes_;
    std::size_t index_size_ = 0;
    unsigned index_bits_ = 0;
};

}  // namespace velmora::native
