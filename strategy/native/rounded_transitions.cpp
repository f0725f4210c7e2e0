#include "strategy/native/rounded_transitions.hpp"

#include <algorithm>
#include <cmath>

namespace velmora::native {

RoundedTransitions::RoundedTransitions(const Transition& stake, std::vector<Transition> credits, std::int64_t lowest,
                                       std::int64_t highest, std::int64_t start, std::size_t entry_limit)
    : stake_(stake), credits_(std::move(credits))
{
    // Every move must fit a difference of 32 bits: the stake plus the largest credit, with
    // room for a hundredth of rounding each.
    const auto size_of = [](const Transition& move) {
        return std::fabs(move.exact_shift ? static_cast<double>(move.shift) : move.addend * 100.0);
    };
    double largest_credit = 0.0;
    for (const Transition& credit : credits_) {
        largest_credit = std::max(largest_credit, size_of(credit));
    }
    if (!(size_of(stake_) + largest_credit + 4.0 < 1e9) || highest < lowest) {
        return;
    }
    const std::size_t slots = credits_.size() + 1;
    const std::uint64_t row_limit = entry_limit / slots;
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
    entries_.reset(static_cast<std::uint32_t*>(std::calloc(rows * slots, sizeof(std::uint32_t))));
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

std::int64_t RoundedTransitions::first_use(std::int64_t balance, unsigned slot) noexcept
{
    const std::int64_t moved = work_out(balance, slot);
    column(slot)[balance - first_row_] = static_cast<std::uint32_t>(moved - balance) + bias;
    return moved;
}

}  // namespace velmora::native
