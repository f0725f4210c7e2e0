#include "strategy/native/rounded_move_classes.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace velmora::native {
namespace {

// Cents between two balances of one class.
constexpr std::int64_t class_period = 50;
constexpr std::size_t first_row_capacity = 64;
constexpr unsigned first_index_bits = 7;
// A class keeps its shifts in 32 bits; moves that stray further are rounded at each use.
constexpr std::int64_t reach_limit = std::int64_t{1} << 30;

std::size_t place_of(std::int64_t key, unsigned bits) noexcept
{
    return static_cast<std::size_t>((static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15u) >> (64 - bits));
}

// How far, in cents, the amount of a move takes a sum from the balance it is added to.
std::int64_t reach_of(const Transition& move) noexcept
{
    const double size = std::fabs(move.exact_shift ? static_cast<double>(move.shift) : move.addend * 100.0);
    return size < static_cast<double>(reach_limit) ? static_cast<std::int64_t>(std::ceil(size)) : reach_limit;
}

}  // namespace

RoundedMoveClasses::RoundedMoveClasses(const Transition& stake, std::vector<Transition> credits,
                                       std::int64_t loss_floor, std::int64_t goal_line)
    : stake_(stake), credits_(std::move(credits)), loss_floor_(loss_floor), goal_line_(goal_line)
{
    // The stake's amount, then a credit's, each sum off by the doubles' own error (far under a
    // cent) and the stake's rounding (under a cent), with a cent to spare either side.
    const std::int64_t staked = reach_of(stake_);
    reach_.fill(reach_limit);
    reach_[0] = std::min(reach_limit, staked + 4);
    for (std::size_t i = 0; i < credits_.size() && i + 1 < row_width; ++i) {
        reach_[i + 1] = std::min(reach_limit, staked + reach_of(credits_[i]) + 4);
    }
}

bool RoundedMoveClasses::grow_rows() noexcept
{
    const std::size_t capacity = std::max(2 * row_capacity_, first_row_capacity);
    // calloc: the new rows are not worked out yet.
    std::unique_ptr<std::uint32_t, Release> rows(
        static_cast<std::uint32_t*>(std::calloc(capacity * row_stride, sizeof(std::uint32_t))));
    if (!rows) {
        return false;
    }
    std::copy(rows_, rows_ + row_count_ * row_stride, rows.get());
    row_block_ = std::move(rows);
    rows_ = row_block_.get();
    row_capacity_ = capacity;
    return true;
}

bool RoundedMoveClasses::grow_index() noexcept
{
    const unsigned bits = index_size_ == 0 ? first_index_bits : index_bits_ + 1;
    const std::size_t size = std::size_t{1} << bits;
    std::unique_ptr<std::int64_t, Release> keys(static_cast<std::int64_t*>(std::malloc(size * sizeof(std::int64_t))));
    std::unique_ptr<std::uint32_t, Release> nodes(
        static_cast<std::uint32_t*>(std::calloc(size, sizeof(std::uint32_t))));
    if (!keys || !nodes) {
        return false;
    }
    std::unique_ptr<std::int64_t, Release> old_keys = std::move(index_keys_);
    std::unique_ptr<std::uint32_t, Release> old_nodes = std::move(index_nodes_);
    const std::size_t old_size = index_size_;
    index_keys_ = std::move(keys);
    index_nodes_ = std::move(nodes);
    index_size_ = size;
    index_bits_ = bits;
    for (std::size_t place = 0; place < old_size; ++place) {
        if (old_nodes.get()[place] != 0) {
            index(old_keys.get()[place], old_nodes.get()[place]);
        }
    }
    return true;
}

void RoundedMoveClasses::index(std::int64_t key, std::uint32_t node) noexcept
{
    std::size_t place = place_of(key, index_bits_);
    while (index_nodes_.get()[place] != 0) {
        place = (place + 1) & (index_size_ - 1);
    }
    index_keys_.get()[place] = key;
    index_nodes_.get()[place] = node;
}

bool RoundedMoveClasses::make_room() noexcept
{
    // At most three quarters of the index in use, so that a search stays short.
    if (4 * (row_count_ + 1) > 3 * index_size_ && !grow_index()) {
        return false;
    }
    return row_count_ < row_capacity_ || grow_rows();
}

// The class of `balance` in the band, made when it is new; 0 when it cannot be.
std::uint32_t RoundedMoveClasses::class_of(std::int64_t balance, const Stretch& stretch) noexcept
{
    const std::int64_t offset = (balance - stretch.origin) % class_period;
    // Bands do not overlap, so their first balances tell them apart.
    const std::int64_t key = stretch.low * 64 + (offset < 0 ? offset + class_period : offset);
    if (index_size_ != 0) {
        for (std::size_t place = place_of(key, index_bits_); index_nodes_.get()[place] != 0;
             place = (place + 1) & (index_size_ - 1)) {
            if (index_keys_.get()[place] == key) {
                return index_nodes_.get()[place];
            }
        }
    }
    if (!make_room()) {
        return 0;
    }
    const auto node = static_cast<std::uint32_t>(row_count_++ * row_bytes);
    index(key, node);
    return node;
}

std::uint32_t RoundedMoveClasses::enter(std::int64_t balance, Stretch& stretch) noexcept
{
    const std::uint64_t magnitude =
        balance < 0 ? 0 - static_cast<std::uint64_t>(balance) : static_cast<std::uint64_t>(balance);
    // Money under 1 spans ever smaller exponents down to 0: one band that shares nothing.
    std::int64_t first = -99;
    std::int64_t last = 99;
    if (magnitude >= 100) {
        const auto lower = static_cast<std::int64_t>(std::uint64_t{100} << (std::bit_width(magnitude / 100) - 1));
        first = balance > 0 ? lower : 1 - 2 * lower;
        last = balance > 0 ? 2 * lower - 1 : -lower;
    }
    // A slot's move is shared from `first + reach` to `last - reach`; the band is where the
    // same slots' are.
    std::int64_t low = first;
    std::int64_t high = last;
    unsigned shared = 0;
    for (unsigned slot = 0; magnitude >= 100 && slot < row_width; ++slot) {
        const std::int64_t from = first + reach_[slot];
        const std::int64_t to = last - reach_[slot];
        if (from > to) {
            continue;
        }
        if (balance < from) {
            high = std::min(high, from - 1);
        } else if (balance > to) {
            low = std::max(low, to + 1);
        } else {
            low = std::max(low, from);
            high = std::min(high, to);
            shared |= 1u << slot;
        }
    }
    stretch.low = std::max(low, loss_floor_);
    stretch.span = static_cast<std::uint64_t>(std::min(high, goal_line_ - 1) - stretch.low + 1);
    stretch.origin = first;
    stretch.shared = shared;
    const std::uint32_t node = shared != 0 ? class_of(balance, stretch) : 0;
    if (node == 0) {
        stretch.shared = 0;
    }
    return node;
}

RoundedMoveClasses::Moved RoundedMoveClasses::first_use(std::uint32_t node, unsigned slot, std::int64_t balance,
                                                        const Stretch& stretch) noexcept
{
    const std::int64_t moved = rounded_move(balance, slot);
    std::uint32_t next = 0;
    if (node != 0) {
        // The other balances of the class land in the class of `moved` within the band,
        // whether or not `moved` itself is still inside it.
        next = class_of(moved, stretch);
        if (next != 0 && (stretch.shared >> slot & 1u) != 0) {
            std::uint32_t* row = rows_ + node / sizeof(std::uint32_t);
            row[slot] = next;
            row[shift_offset + slot] = static_cast<std::uint32_t>(moved - balance);
        }
    }
    return {moved, next};
}

}  // namespace velmora::native
