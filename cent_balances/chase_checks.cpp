/*
 * check_chase runs the lattice check first, and the span in cents that it returns is what the
 * amount and move checks measure against; the ladder's chances come last. Each check stops
 * everything at the first broken rule with a ValueError, so every later check may assume that the
 * earlier ones held.
 */
#include "cent_balances/chase_checks.hpp"

#include "chase_rules/exact_round.hpp"
#include "pyext/error.hpp"

#include <cmath>
#include <cstdint>

namespace velmora::exact {
namespace {

// Every balance of the lattice, in cents, and every amount lies within this, where round(x, 2)
// of a balance and of a sum with an amount is exact.
constexpr std::int64_t largest_cents = static_cast<std::int64_t>(exact_round_limit) * 100;
// Lattice indices are 32-bit: an index plus any move that fits the lattice stays within them.
constexpr std::int32_t most_indices = std::int32_t{1} << 30;

// Marked noreturn: each check carries on past a failed test only because this never comes back.
[[noreturn]] void refuse(const char* message) { pyext::raise(PyExc_ValueError, message); }

bool is_chance(double value) noexcept { return value >= 0.0 && value <= 1.0; }

// False for NaN and for an infinity, so a non-finite amount is refused along with one out of
// range.
bool within_largest(double amount) noexcept { return std::fabs(amount) * 100.0 <= static_cast<double>(largest_cents); }

// The cents from the lowest balance of the lattice to the highest.
std::int64_t check_lattice(const Lattice& lattice)
{
    if (lattice.stride <= 0 || lattice.size <= 0) {
        refuse("the lattice's stride and size must be positive");
    }
    // With at most 2**30 indices, an index below size plus a move within plus or minus size stays
    // inside int32.
    if (lattice.size > most_indices) {
        refuse("the lattice has more balances than the solve can number");
    }
    // Compares stride * (size - 1) with twice largest_cents by division, so the product is formed
    // only once it is known to fit.
    if (lattice.stride > 2 * largest_cents || lattice.size - 1 > 2 * largest_cents / lattice.stride) {
        refuse("the lattice spans more cents than a balance can hold exactly");
    }
    const std::int64_t span = lattice.stride * (lattice.size - 1);
    // The whole lattice, from low to low + span, must lie within plus or minus largest_cents;
    // subtracting span rather than adding it to low keeps the test from overflowing.
    if (lattice.low < -largest_cents || lattice.low > largest_cents - span) {
        refuse("a balance of the lattice is beyond what round(x, 2) takes exactly");
    }
    // last must be an index of the lattice, first no higher than last, and the start must be among
    // those that play.
    if (lattice.last >= lattice.size || lattice.first > lattice.last || !lattice.plays(lattice.start)) {
        refuse("the lattice must hold a start that plays");
    }
    return span;
}

void check_amounts(const Chase& chase, double span)
{
    const Amounts& amounts = chase.amounts;
    for (const double amount : {amounts.base_unit, amounts.bet, amounts.floor, amounts.target}) {
        if (!within_largest(amount)) {
            refuse("an amount is not finite or beyond what round(x, 2) takes exactly");
        }
    }
    if (!(amounts.base_unit > 0.0) || !(amounts.bet >= 0.0)) {
        refuse("the base unit must be positive and the bet not negative: a stake lowers the balance");
    }
    if (chase.half_back) {
        // The hand-back in cents is held to the span, like every move; the negated comparisons
        // also refuse a NaN amount.
        if (!(chase.half_back->amount >= 0.0) || !(100.0 * chase.half_back->amount <= span)) {
            refuse("what a zero hands back must be from 0 to the lattice's span");
        }
        if (!is_chance(chase.half_back->zero_share)) {
            refuse("the zero's share of a miss at step 0 must be a chance, from 0 to 1");
        }
    }
}

// Every credit a win of at least a stake, and no move further than the lattice reaches: each move
// then shifts an index by at most the lattice's size.
void check_moves(const Chase& chase, double span)
{
    const Ladder& ladder = chase.ladder;
    for (int slot = 0; slot < ladder.slots; ++slot) {
        const std::int64_t credit = ladder.credit[static_cast<std::size_t>(slot)];
        if (credit < 1) {
            refuse("a credit must be at least 1: a win never lowers the balance");
        }
        // A win's move in cents is credit * base_unit * 100: with a base unit of 0.25 and a credit
        // of 4 it is 100 cents, which a lattice spanning 99 refuses.
        if (!(static_cast<double>(credit) * chase.amounts.base_unit * 100.0 <= span)) {
            refuse("a win moves the balance further than the lattice reaches");
        }
    }
    if (!(chase.amounts.base_unit * 100.0 <= span)) {
        refuse("a stake moves the balance further than the lattice reaches");
    }
    for (int move = 0; move <= ladder.slots; ++move) {
        const auto& fixed = chase.fixed_moves[static_cast<std::size_t>(move)];
        if (!fixed) {
            continue;
        }
        if (*fixed < -chase.lattice.size || *fixed > chase.lattice.size) {
            refuse("a fixed move must stay within the lattice");
        }
        // Slot 0 is the stake, which may only stay or move down; each later slot is a credit,
        // which may only stay or move up.
        if (move == 0 ? *fixed > 0 : *fixed < 0) {
            refuse(move == 0 ? "the stake's fixed move raises the balance" : "a win's fixed move lowers the balance");
        }
    }
}

void check_chances(const Ladder& ladder)
{
    double total = 0.0;
    for (const double chance : ladder.win_at) {
        if (!is_chance(chance)) {
            refuse("win_at must hold chances, from 0 to 1");
        }
        total += chance;
    }
    if (!(total <= 1.0)) {
        refuse("the chances of win_at add up to more than 1");
    }
    for (const double chance : ladder.reach) {
        if (!is_chance(chance)) {
            refuse("reach must hold chances, from 0 to 1");
        }
    }
    for (const double spins : ladder.spins_within) {
        if (!(spins >= 0.0 && spins <= steps)) {
            refuse("spins_within must hold expected spins, from 0 to the steps of the ladder");
        }
    }
}

}  // namespace

void check_chase(const Chase& chase)
{
    // The span is taken once, as a double, for the float comparisons in the amount and move
    // checks.
    const auto span = static_cast<double>(check_lattice(chase.lattice));
    check_amounts(chase, span);
    check_moves(chase, span);
    check_chances(chase.ladder);
}

}  // namespace velmora::exact
