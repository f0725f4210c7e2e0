#include "strategy/native/rounded_transitions.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace velmora::native {

RoundedTransitions::RoundedTransitions(const Transition& stake, std::vector<Transition> credits,
                                       std::int64_t lowest, std::int64_t highest, std::int64_t start,
                                       std::size_t entry_limit)
    : stake_(stake), credits_(std::move(credits))
{
    const std::size_t stride = std::max(std::size_t{1} << table_shift, std::bit_ceil(credits_.size() + 1));
    shift_ = static_cast<unsigned>(std::countr_zero(stride));
    // Every move must fit a difference of 32 bits: the stake plus the largest credit, with
    // room for a hundredth of rounding each.
    double largest_move = std::fabs(stake_.exact_shift ? static_cast<double>(stake_.shift) : stake_.addend * 100.0);
    double largest_credit = 0.0;
    for (const Transition& credit : credits_) {
        largest_credit = std::max(largest_credit, std::fabs(credit.exact_shift ? static_cast<double>(credit.shift)
                                                                                : credit.addend * 100.0));
    }
    largest_move += largest_credit + 4.0;
    if (!(largest_move < 1e9) || highest < lowest) {
        return;
    }
    const std::uint64_t row_limit = entry_limit / stride;
    const auto wanted = static_cast<std::uint64_t>(highest - lowest) + 1;
    std::int64_t first = lowest;
    std::uint64_t rows = wanted;
    if (rows > row_limit) {
        // The rows nearest the start, within the balances that can occur.
        rows = row_limit;
        const auto half = static_cast<std::int64_t>(rows / 2);
        first = std::clamp(start - half, lowest, highest + 1 - static_cast<std::int64_t>(rows));
    }
    if (rows == 0) {
        return;
    }
    // calloc: large zeroed blocks come straight from the system, so the pages a chase never
    // reaches cost nothing.
    entries_.reset(static_cast<std::uint32_t*>(std::calloc(rows * stride, sizeof(std::uint32_t))));
    if (entries_) {
        first_row_ = first;
        rows_ = rows;
    }
}

std::int64_t RoundedTransitions::first_use(std::int64_t balance, unsigned slot) noexcept
{
    const std::int64_t staked = apply(stake_, balance);
    const std::int64_t moved = slot == 0 ? staked : apply(credits_[slot - 1], staked);
    const auto row = static_cast<std::uint64_t>(balance - first_row_);
    if (row < rows_) {
        entries_.get()[(row << shift_) + slot] = static_cast<std::uint32_t>(moved - balance) + bias;
    }
    return moved;
}

}  // namespace velmora::native
