// What one balance change of a chase (a stake, or the credit of a rung) does to the integer
// balance (see chase_engine.hpp).
#pragma once

#include "chase_rules/exact_round.hpp"

#include <cstdint>

namespace velmora::native {

struct Transition {
    // The integer moves by `shift` for every balance a chase can reach.
    bool exact_shift = true;
    std::int64_t shift = 0;
    // Otherwise (float balances only) the new balance is round(balance + addend, 2).
    double addend = 0.0;
};

inline std::int64_t apply(const Transition& transition, std::int64_t balance) noexcept
{
    if (transition.exact_shift) {
        return balance + transition.shift;
    }
    // The plan only leaves a transition to rounding when every sum it can meet is inside
    // the exact range of round_to_hundredths, so the result is always written.
    std::int64_t rounded = balance;
    round_to_hundredths(from_hundredths(balance) + transition.addend, rounded);
    return rounded;
}

}  // namespace velmora::native
