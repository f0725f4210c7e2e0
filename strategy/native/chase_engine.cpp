// The spin loop of the native estimate. It stands for the simulator's loop after set-up:
//
//     while balance - bet_amount >= initial_balance - max_loss and balance < initial_balance + goal:
//         balance = round(balance - base_unit, 2)
//         number = random.choice(range(37))
//         if 1 <= number <= <highest number the rung of `step` covers>:
//             balance = round(balance + k * base_unit, 2); step = 0
//         else:
//             step += 1
//         if step == 36:
//             break
//     <"yes" when balance >= initial_balance + goal>
//
// The first test is known to pass at the start, so it is tested after each spin. Once the
// loop has ended the balance has failed one of the tests (neither side is NaN) or the step
// is 36, so the answer is "yes" exactly when the goal test fails.

#include "strategy/native/chase_engine.hpp"

#include "strategy/native/exact_round.hpp"
#include "strategy/native/wheel_spins.hpp"

namespace velmora::native {
namespace {

inline std::int64_t apply(const Transition& transition, std::int64_t balance) noexcept
{
    if (transition.exact_shift) {
        return balance + transition.shift;
    }
    // The plan only leaves a transition to this path when every sum it can meet is inside
    // the exact range of round_to_hundredths, so the result is always written.
    std::int64_t rounded = balance;
    round_to_hundredths(from_hundredths(balance) + transition.addend, rounded);
    return rounded;
}

// A stake, a spin and its settlement, for plans whose every balance change is an exact
// shift: integer additions and the generator, nothing else.
ChaseTally play_exact_shifts(const ChasePlan& plan, MersenneTwister& generator, long chases,
                             std::uint64_t spin_budget)
{
    struct Rung {
        std::uint32_t covered;
        std::int64_t credit;
    };
    std::array<Rung, chase_length> rungs{};
    for (std::size_t step = 0; step < rungs.size(); ++step) {
        rungs[step] = {plan.covered[step], plan.credit[step].shift};
    }
    const std::int64_t stake = plan.stake.shift;
    const std::int64_t loss_floor = plan.loss_floor;
    const std::int64_t goal_line = plan.goal_line;

    WheelSpins wheel(generator);
    ChaseTally tally;
    std::uint64_t spins = 0;
    while (tally.chases < chases && spins <= spin_budget) {
        std::int64_t balance = plan.start;
        std::uint32_t step = 0;
        for (;;) {
            const Rung& rung = rungs[step];
            const std::uint32_t number = wheel.next();
            ++spins;
            // Unsigned: a 0 wraps round and misses every rung.
            const bool won = number - 1u < rung.covered;
            balance += stake + (won ? rung.credit : 0);
            step = won ? 0 : step + 1;
            if (step == chase_length || balance < loss_floor || balance >= goal_line) {
                break;
            }
        }
        tally.reached_goal += balance >= goal_line ? 1 : 0;
        ++tally.chases;
    }
    tally.spins = spins;
    return tally;
}

// The same with some balance changes rounded at each use.
ChaseTally play_rounded(const ChasePlan& plan, MersenneTwister& generator, long chases, std::uint64_t spin_budget)
{
    WheelSpins wheel(generator);
    ChaseTally tally;
    std::uint64_t spins = 0;
    while (tally.chases < chases && spins <= spin_budget) {
        std::int64_t balance = plan.start;
        std::size_t step = 0;
        for (;;) {
            balance = apply(plan.stake, balance);
            const std::uint32_t number = wheel.next();
            ++spins;
            if (number - 1u < plan.covered[step]) {
                balance = apply(plan.credit[step], balance);
                step = 0;
            } else if (++step == chase_length) {
                break;
            }
            if (balance < plan.loss_floor || balance >= plan.goal_line) {
                break;
            }
        }
        tally.reached_goal += balance >= plan.goal_line ? 1 : 0;
        ++tally.chases;
    }
    tally.spins = spins;
    return tally;
}

}  // namespace

ChaseTally play_chases(const ChasePlan& plan, MersenneTwister& generator, long chases, std::uint64_t spin_budget)
{
    if (plan.all_exact_shifts) {
        return play_exact_shifts(plan, generator, chases, spin_budget);
    }
    return play_rounded(plan, generator, chases, spin_budget);
}

}  // namespace velmora::native
