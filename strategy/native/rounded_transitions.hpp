// A memo of the balance changes that need rounding at each use (base units such as 0.125 or
// 2.675, whose sums land on or near a tie for some balances). Rounding a sum exactly costs
// far more than the rest of a spin, and a chase keeps returning to the same few balances,
// so each change is rounded once per balance, the first time a chase meets it, and then
// read from a table.
//
// A spin moves the balance in one of a few ways: slot 0 is the stake alone (a miss), slot
// 1 + i the stake followed by credit i (a win). The table has a column per slot, a row per
// balance, and holds the move as a difference; a zero entry is one not yet worked out. One
// column per slot keeps the moves used most (the stake, the first rung's credit) close
// together in the cache. The memory is bounded: when the balances a chase can stake from do
// not all fit, the table covers those nearest the start, and balances outside it are
// rounded at each use.
#pragma once

#include "strategy/native/balance_transition.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace velmora::native {

class RoundedTransitions {
public:
    // A table of at most this many entries: 16 MiB, touched only where chases go.
    static constexpr std::size_t default_entry_limit = std::size_t{1} << 22;

    // For stakes at balances from `lowest` to `highest`; `start` is where every chase begins.
    RoundedTransitions(const Transition& stake, std::vector<Transition> credits, std::int64_t lowest,
                       std::int64_t highest, std::int64_t start, std::size_t entry_limit = default_entry_limit);

    // The balance after the move of `slot` from `balance`.
    std::int64_t after(std::int64_t balance, unsigned slot) noexcept
    {
        const auto row = static_cast<std::uint64_t>(balance - first_row_);
        if (row >= rows_) {
            return work_out(balance, slot);
        }
        const std::uint32_t entry = column(slot)[row];
        return entry != 0 ? balance + decode(entry) : first_use(balance, slot);
    }

    // The balances the table covers (none when it has no rows), and its slots.
    std::int64_t first_row() const noexcept { return first_row_; }
    std::uint64_t rows() const noexcept { return rows_; }
    unsigned slots() const noexcept { return static_cast<unsigned>(credits_.size() + 1); }

    // The entries of a slot, by row (balance - first_row()); for loops that index them
    // directly.
    std::uint32_t* column(unsigned slot) const noexcept { return entries_.get() + slot * rows_; }

    // A difference d is kept as d + 2**31 modulo 2**32, so that 0 stands for -2**31, a move
    // no chase within the plan's bounds makes.
    static std::int64_t decode(std::uint32_t entry) noexcept
    {
        return static_cast<std::int64_t>(entry) - static_cast<std::int64_t>(bias);
    }

    // Rounds the move from a balance inside the table and keeps it. Out of line: it is the
    // rare case, and the loops keep their values in registers across it.
    std::int64_t first_use(std::int64_t balance, unsigned slot) noexcept;

private:
    static constexpr std::uint32_t bias = 0x80000000u;

    std::int64_t work_out(std::int64_t balance, unsigned slot) const noexcept;

    struct Release {
        void operator()(std::uint32_t* entries) const noexcept { std::free(entries); }
    };

    Transition stake_;
    std::vector<Transition> credits_;
    std::int64_t first_row_ = 0;
    std::uint64_t rows_ = 0;
    std::unique_ptr<std::uint32_t, Release> entries_;
};

}  // namespace velmora::native
