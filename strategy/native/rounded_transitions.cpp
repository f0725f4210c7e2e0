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
    stride_ = std::bit_ceil(credits_.size() + 1);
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
    const std::uint64_t row_limit = entry_limit / stride_;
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
    entries_.reset(static_cast<std::uint32_t*>(std::calloc(rows * stride_, sizeof(std::uint32_t))));
    if (entries_) {
        first_row_ = first;
        rows_ = rows;
    }
}

std::int64_t RoundedTransitions::work_out(std::int64_t balance, unsigned slot) const noexcept
{
    const std::int64_t staked = apply(stake_, balance);
    return slot == 0 ? staked : apply(credits_[slot - 1], staked);
}

std::int64_t RoundedTransitions::remember(std::uint32_t& entry, std::int64_t balance, unsigned slot) const noexcept
{
    const std::int64_t moved = work_out(balance, slot);
    entry = static_cast<std::uint32_t>(moved - balance) + bias;
    return moved;
}

}  // namespace velmora::native
