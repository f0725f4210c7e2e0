// A second memo of the rounded balance changes (see rounded_move_graph.hpp), for estimates
// whose chases reach so many balances that a row for each no longer stays in the caches.
//
// Which way a sum rounds depends on the balance, but only through its place among the
// doubles, and that repeats: within one binary exponent (money from 2**e up to 2**(e+1), of
// one sign, far below 2**52 here) the doubles are evenly spaced by a step that divides 0.5, so
// the double of b + 0.5
// is the double of b plus 0.5 exactly, and so is every sum a move forms from it, as long as
// none of them leaves the exponent. Half a unit is 50 cents, an even count, so round(x, 2)
// breaks a tie the same way too: the move from b + 50 cents is the move from b, shifted by 50
// cents.
//
// So the balances of an exponent fall into 50 classes by their cents modulo 50, and a class is
// a node of this memo: its row holds, by slot, the class the move leads to and the move's
// shift. A chase carries its balance and its class; from one spin to the next the class is one
// read, and the balance an addition beside it. A move is shared only where it cannot leave the
// exponent: it strays further for a larger credit, so each exponent is cut into bands by how
// far its balances are from its ends, every balance of a band sharing the moves of the same
// slots, and a class belongs to one band. There are at most 50 classes a band, however many
// balances the chases reach. The moves of other slots, those of money under 1 (where the
// exponents shrink towards 0) and those of 2**30 cents or more are not kept: the entry stays
// empty, and they are rounded at each use.
#pragma once

#include "strategy/native/balance_transition.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace velmora::native {

class RoundedMoveClasses {
public:
    // Entries in a row: one per slot, the stake and at most seven distinct credits. A row
    // holds the classes the moves lead to, then their shifts, in one cache line.
    static constexpr unsigned row_width = 8;
    static constexpr unsigned shift_offset = row_width;
    static constexpr unsigned row_stride = 2 * row_width;
    static constexpr std::uint32_t row_bytes = row_stride * sizeof(std::uint32_t);
    // A class is named by the offset in bytes of its row, as a node of the graph is. No class
    // has row 0, so an entry of 0 is one not yet worked out, and class 0 is no class at all.
    static constexpr std::uint32_t unknown = 0;

    // The band of a balance, between the limits: from `low`, `span` balances, whose classes
    // count their cents from `origin` and keep the moves of the slots in `shared` (a bit a
    // slot).
    struct Stretch {
        std::int64_t low = 0;
        std::uint64_t span = 0;
        std::int64_t origin = 0;
        unsigned shared = 0;
    };

    // For chases that end when the balance leaves [loss_floor, goal_line).
    RoundedMoveClasses(const Transition& stake, std::vector<Transition> credits, std::int64_t loss_floor,
                       std::int64_t goal_line);
    RoundedMoveClasses(const RoundedMoveClasses&) = delete;
    RoundedMoveClasses& operator=(const RoundedMoveClasses&) = delete;

    // The rows, class by class: `next(rows() + slot, node)` is the class the move of `slot`
    // leads to, or `unknown`, and `shift(rows() + slot, node)` its shift. They move when the
    // memo grows, which only first_use and enter do.
    const std::uint32_t* rows() const noexcept { return rows_; }
    static std::uint32_t next(const std::uint32_t* column, std::uint32_t node) noexcept
    {
        return *reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const char*>(column) + node);
    }
    static std::int32_t shift(const std::uint32_t* column, std::uint32_t node) noexcept
    {
        return static_cast<std::int32_t>(next(column + shift_offset, node));
    }

    // The class of a balance between the limits, and its band; class 0 where its band keeps
    // no move.
    std::uint32_t enter(std::int64_t balance, Stretch& stretch) noexcept;

    // The balance after the move of `slot` from `balance`, rounded now, and the class `node`
    // leads to by it within the band, the move kept in the class's row where the band shares
    // it; from class 0, class 0. Returned by value, so that the loop keeps both in registers.
    struct Moved {
        std::int64_t balance;
        std::uint32_t node;
    };
    Moved first_use(std::uint32_t node, unsigned slot, std::int64_t balance, const Stretch& stretch) noexcept;

    // The balance after the move of `slot` from `balance`, rounded now.
    std::int64_t rounded_move(std::int64_t balance, unsigned slot) const noexcept
    {
        const std::int64_t staked = apply(stake_, balance);
        return slot == 0 ? staked : apply(credits_[slot - 1], staked);
    }

    // The classes made so far.
    std::size_t class_count() const noexcept { return row_count_ - 1; }

private:
    struct Release {
        void operator()(void* block) const noexcept { std::free(block); }
    };

    std::uint32_t class_of(std::int64_t balance, const Stretch& stretch) noexcept;
    bool make_room() noexcept;
    bool grow_rows() noexcept;
    bool grow_index() noexcept;
    void index(std::int64_t key, std::uint32_t node) noexcept;

    Transition stake_;
    std::vector<Transition> credits_;
    std::int64_t loss_floor_ = 0;
    std::int64_t goal_line_ = 0;
    // By slot: how far, in cents, the sums of the move stray from the balance it starts at.
    std::array<std::int64_t, row_width> reach_{};

    // Row 0 until there are classes: empty, and never written.
    std::array<std::uint32_t, row_stride> no_class_{};
    std::unique_ptr<std::uint32_t, Release> row_block_;
    std::uint32_t* rows_ = no_class_.data();
    std::size_t row_capacity_ = 1;
    std::size_t row_count_ = 1;

    // Open addressing from a class's key (its band and its cents) to its node; an empty place
    // holds node 0.
    std::unique_ptr<std::int64_t, Release> index_keys_;
    std::unique_ptr<std::uint32_t, Release> index_nodes_;
    std::size_t index_size_ = 0;
    unsigned index_bits_ = 0;
};

}  // namespace velmora::native
