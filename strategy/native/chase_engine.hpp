// Simulated chases on integers. A chase's balance is only ever the result of round(x, 2) (or
// an int), so it is held as an integer: the count of hundredths of a float balance, or the
// int balance itself. Everything that depends on the amounts is worked out once per estimate
// into a ChasePlan: where the two loop tests flip, and what a stake and each rung's credit do
// to the integer. The spin loop is then integer work and the generator.
#pragma once

#include "chase_rules/chase_ladder.hpp"
#include "strategy/native/balance_transition.hpp"
#include "strategy/native/mersenne_twister.hpp"
#include "strategy/native/rounded_move_classes.hpp"
#include "strategy/native/rounded_move_graph.hpp"

#include <array>
#include <cstdint>
#include <memory>

namespace velmora::native {

struct ChasePlan {
    // Float balances are counted in hundredths; int balances are the ints themselves.
    bool in_hundredths = false;
    // The balance after round(initial_balance, 2), where every chase starts.
    std::int64_t start = 0;
    // The loss-limit test `balance - bet_amount >= initial_balance - max_loss` holds exactly
    // for balances from loss_floor up; the goal test `balance < initial_balance + goal`
    // holds exactly for balances below goal_line.
    std::int64_t loss_floor = 0;
    std::int64_t goal_line = 0;
    Transition stake;
    // By step: the credit of a win on that rung.
    std::array<Transition, chase_length> credit{};
    // True when the stake and every credit are exact shifts.
    bool all_exact_shifts = true;
    // Otherwise, the rounded moves worked out so far, by balance and by class of balances;
    // kept with the plan so that the batches of one estimate share them. Made by the engine
    // on first use. Owned alone: a shared owner's count would tie the module to a newer C
    // library than it needs.
    mutable std::unique_ptr<RoundedMoveGraph> rounded_moves;
    mutable std::unique_ptr<RoundedMoveClasses> rounded_classes;
};

struct ChaseTally {
    long chases = 0;
    long reached_goal = 0;
    std::uint64_t spins = 0;
};

// Plays chases one after another from the plan's start, drawing from `generator`, until
// `chases` are done or the spins played pass `spin_budget` (the chase under way is always
// finished). The caller has checked that the first loop test passes at the start: every
// chase plays at least one spin.
ChaseTally play_chases(const ChasePlan& plan, MersenneTwister& generator, long chases, std::uint64_t spin_budget);

}  // namespace velmora::native
