/*
 * Builds the graph lazily: first_use rounds a move, and node_of finds the target's node through an
 * open-addressed index or makes one, after make_room has grown the index and the rows as needed.
 * Rows and balances begin in arrays inside the object and move to heap blocks that double up to
 * the node limit; the index is rebuilt from the balances each time it doubles. When no room can be
 * had, the scratch node takes the balance and no entry is written.
 */
#include "strategy/native/rounded_move_graph.hpp"

#include <algorithm>
#include <utility>

namespace velmora::native {
namespace {

constexpr std::size_t first_row_capacity = 256;
constexpr unsigned first_index_bits = 10;

// Fibonacci hashing: the balances a chase reaches are near one another, and the multiplier
// spreads them over the index's top bits.
std::size_t place_of(std::int64_t balance, unsigned bits) noexcept
{
    // The product keeps its top `bits` bits, so with 10 bits the place lies in [0, 1024).
    return static_cast<std::size_t>((static_cast<std::uint64_t>(balance) * 0x9E3779B97F4A7C15u) >> (64 - bits));
}

}  // namespace

RoundedMoveGraph::RoundedMoveGraph(const Transition& stake, std::vector<Transition> credits, std::int64_t loss_floor,
                                   std::int64_t goal_line, std::int64_t start, std::size_t node_limit)
    : stake_(stake), credits_(std::move(credits)), loss_floor_(loss_floor), goal_line_(goal_line),
      node_limit_(std::max(node_limit, fixed_rows))
{
    // The start's balance stays in its fixed row, which node_of checks before the index.
    balances_[start_node / row_bytes] = start;
}

bool RoundedMoveGraph::grow_rows() noexcept
{
    // Doubles, with at least 256 rows and never more than the node limit: from the 5 fixed rows
    // the first growth gives 256, then 512. make_room calls this only below the limit, so capacity
    // exceeds node_count_.
    const std::size_t capacity = std::min(node_limit_, std::max(2 * row_capacity_, first_row_capacity));
    // calloc: a large zeroed block comes straight from the system, untouched until used.
    std::unique_ptr<std::uint32_t, Release> rows(
        static_cast<std::uint32_t*>(std::calloc(capacity * row_width, sizeof(std::uint32_t))));
    std::unique_ptr<std::int64_t, Release> balances(
        static_cast<std::int64_t*>(std::malloc(capacity * sizeof(std::int64_t))));
    // On failure the current blocks stay in use, unchanged.
    if (!rows || !balances) {
        return false;
    }
    // Rows past node_count_ stay zero from calloc, that is, unknown.
    std::copy(entries_, entries_ + node_count_ * row_width, rows.get());
    std::copy(balances_, balances_ + node_count_, balances.get());
    row_block_ = std::move(rows);
    balance_block_ = std::move(balances);
    entries_ = row_block_.get();
    balances_ = balance_block_.get();
    row_capacity_ = capacity;
    return true;
}

bool RoundedMoveGraph::grow_index() noexcept
{
    const unsigned bits = index_size_ == 0 ? first_index_bits : index_bits_ + 1;
    const std::size_t size = std::size_t{1} << bits;
    std::unique_ptr<std::int64_t, Release> balances(
        static_cast<std::int64_t*>(std::malloc(size * sizeof(std::int64_t))));
    std::unique_ptr<std::uint32_t, Release> nodes(
        static_cast<std::uint32_t*>(std::calloc(size, sizeof(std::uint32_t))));
    if (!balances || !nodes) {
        return false;
    }
    index_balances_ = std::move(balances);
    index_nodes_ = std::move(nodes);
    index_size_ = size;
    index_bits_ = bits;
    // Every node after the start's; the scratch and start rows lie below fixed_rows and are never
    // indexed.
    for (std::size_t row = fixed_rows; row < node_count_; ++row) {
        index(balances_[row], static_cast<std::uint32_t>(row * row_bytes));
    }
    return true;
}

void RoundedMoveGraph::index(std::int64_t balance, std::uint32_t node) noexcept
{
    std::size_t place = place_of(balance, index_bits_);
    // Linear probing with a power-of-two mask; every stored node is at least fixed_rows *
    // row_bytes, so 0 marks an empty place.
    while (index_nodes_.get()[place] != 0) {
        place = (place + 1) & (index_size_ - 1);
    }
    index_balances_.get()[place] = balance;
    index_nodes_.get()[place] = node;
}

bool RoundedMoveGraph::make_room() noexcept
{
    if (node_count_ == node_limit_) {
        return false;
    }
    // At most three quarters of the index in use, so that a search stays short.
    if (4 * (node_count_ + 1) > 3 * index_size_ && !grow_index()) {
        return false;
    }
    return node_count_ < row_capacity_ || grow_rows();
}

std::uint32_t RoundedMoveGraph::node_of(std::int64_t balance) noexcept
{
    if (balance == balances_[start_node / row_bytes]) {
        return start_node;
    }
    if (index_size_ != 0) {
        for (std::size_t place = place_of(balance, index_bits_); index_nodes_.get()[place] != 0;
             place = (place + 1) & (index_size_ - 1)) {
            if (index_balances_.get()[place] == balance) {
                return index_nodes_.get()[place];
            }
        }
    }
    if (!make_room()) {
        // The scratch node takes the balance so that balance(scratch) serves the next first_use.
        balances_[scratch / row_bytes] = balance;
        return scratch;
    }
    const auto node = static_cast<std::uint32_t>(node_count_ * row_bytes);
    balances_[node_count_++] = balance;
    index(balance, node);
    return node;
}

std::uint32_t RoundedMoveGraph::first_use(std::uint32_t node, unsigned slot) noexcept
{
    const std::int64_t staked = apply(stake_, balance(node));
    const std::int64_t moved = slot == 0 ? staked : apply(credits_[slot - 1], staked);
    std::uint32_t target = unknown;
    // Unsigned, one comparison covers both sides: with limits 0 and 1000, -5 wraps to a huge value
    // and becomes short_of_goal, and 1000 becomes reached_goal.
    if (static_cast<std::uint64_t>(moved - loss_floor_) >= static_cast<std::uint64_t>(goal_line_ - loss_floor_)) {
        target = moved >= goal_line_ ? reached_goal : short_of_goal;
    } else {
        target = node_of(moved);
    }
    // Scratch stands for a different balance each time, so no move from it or to it may be kept.
    if (node != scratch && target != scratch) {
        // A node is its row's offset in bytes; dividing by 4 gives the index of the row's first
        // entry.
        entries_[node / sizeof(std::uint32_t) + slot] = target;
    }
    return target;
}

}  // namespace velmora::native
