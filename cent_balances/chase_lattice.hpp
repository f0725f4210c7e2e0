// One chase as the exact solve over cents sees it: its amounts, the lattice of balances it can
// hold, its ladder as chances, and the rule of a half-back table.
#pragma once

#include "chase_rules/chase_ladder.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace velmora::exact {

// The ladder's own steps and credits are handed over from Python (the sandbox's rules, which a
// test holds to the strategy module's ladder); these are the ladder's sizes.
inline constexpr int steps = chase_length;
inline constexpr int most_slots = static_cast<int>(rung_groups.size());  // distinct credits

// A chance that no result can show: the visits a node may leave unsolved, and what all the
// cycles above the lattice's horizon add up to at most (climb_horizon.hpp).
inline constexpr double negligible = 0x1p-90;

struct Amounts {
    double base_unit;
    double bet;     // round(base_unit, 2)
    double floor;   // the balance below which no stake is made
    double target;  // the goal's balance
};

// Balances low + stride * i cents, for i from 0 to size - 1; those from first to last play.
struct Lattice {
    std::int64_t low;
    std::int64_t stride;
    std::int32_t size;
    std::int32_t first;
    std::int32_t last;
    std::int32_t start;
    // The highest balance whose cycle is played out: the cycles that start above it, and all
    // they lead to, have a chance too small for any result to show (from start to last).
    std::int32_t horizon;

    std::int64_t cents(std::int32_t at) const noexcept { return low + stride * at; }
    // The float the chase holds for that balance: cents / 100, as Python divides.
    double balance(std::int32_t at) const noexcept { return static_cast<double>(cents(at)) / 100.0; }
    bool plays(std::int32_t at) const noexcept
    {
        return static_cast<std::uint32_t>(at - first) <= static_cast<std::uint32_t>(last - first);
    }
    bool explored(std::int32_t at) const noexcept { return at <= horizon; }
};

struct Ladder {
    int slots;
    std::array<std::int64_t, most_slots> credit;  // base units a win hands back, per slot
    std::array<std::int8_t, steps> slot;          // the credit slot of each step
    std::array<double, steps> win_at;             // chance that a cycle's first win comes at the step
    std::array<double, steps + 1> reach;          // chance of missing the first s spins
    std::array<double, steps + 1> spins_within;   // expected spins when at most s are played
};

// At a half-back table a zero at step 0 hands back `amount`, added without rounding.
struct HalfBack {
    double amount;
    double zero_share;  // of the chance of getting past step 0, the share through the zero
};

struct Chase {
    Amounts amounts;
    Lattice lattice;
    Ladder ladder;
    std::optional<HalfBack> half_back;
    // Moves that are the same whole number of lattice indices from every balance in range,
    // the stake first and then each credit slot; empty where the balance's own digits decide.
    std::array<std::optional<std::int32_t>, 1 + most_slots> fixed_moves;
};

}  // namespace velmora::exact
