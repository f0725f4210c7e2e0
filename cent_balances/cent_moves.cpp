/*
 * Works out where the stake and each win move a lattice balance. A fixed move is one shift
 * everywhere. Each of up to seven rounded moves gets one bit per balance, choosing its lower or
 * upper neighbouring cent. The constructor builds each move's pair of shifts and records each
 * rounded move's amount and lower cent. learn() fills a balance's byte the first time a Reader
 * finds its `known` bit clear, copying the byte from a balance a repeat away when repeats()
 * allows.
 */
#include "cent_balances/cent_moves.hpp"

#include "chase_rules/exact_round.hpp"
#include "pyext/error.hpp"

#include <cmath>
#include <cstring>

namespace velmora::exact {

CentMoves::CentMoves(const Chase& chase)
    : lattice_(chase.lattice), highest_(static_cast<std::uint32_t>(chase.lattice.last)), repeat_(repeat(chase.lattice)),
      bits_(static_cast<std::size_t>(chase.lattice.last) + 1, 0)
{
    std::array<Shift, 1 + most_slots> shifts{};  // the stake's, then each credit slot's
    for (int which = 0; which <= chase.ladder.slots; ++which) {
        Shift& shift = shifts[static_cast<std::size_t>(which)];
        if (const auto& fixed = chase.fixed_moves[static_cast<std::size_t>(which)]) {
            shift = {7, {*fixed, *fixed}};  // the `known` bit: always set once the bits are worked out
            continue;
        }
        // Bits 0 to 6 hold rounded moves and bit 7 is `known`, so an eighth rounded move is
        // refused before its bit could collide with it.
        if (rounded_ == 7) {
            pyext::raise(PyExc_ValueError, "more than seven of the chase's moves are rounded balance by balance");
        }
        const double amount = which == 0
                                  ? -chase.amounts.base_unit
                                  : static_cast<double>(chase.ladder.credit[which - 1]) * chase.amounts.base_unit;
        // The floor of the amount in cents gives the lower neighbour. A credit of 1 at base_unit
        // 0.015 gives about 1.5, so lower is 1 and, with a stride of 1 cent, `to` is {1, 2}. The
        // stake of -0.015 gives lower -2 and {-2, -1}.
        const auto lower = static_cast<std::int64_t>(std::floor(amount * 100.0));
        shift.bit = rounded_;
        for (std::size_t upper = 0; upper < 2; ++upper) {
            // A neighbour off the lattice is never taken: learn() refuses the move.
            const std::int64_t cents = lower + static_cast<std::int64_t>(upper);
            shift.to[upper] = cents % lattice_.stride == 0 ? static_cast<std::int32_t>(cents / lattice_.stride) : 0;
        }
        amount_[static_cast<std::size_t>(rounded_)] = amount;
        lower_cents_[static_cast<std::size_t>(rounded_)] = lower;
        ++rounded_;
    }
    // Each step's win takes the shift of the credit slot it pays from, found one past the stake's.
    shifts_.stake = shifts[0];
    for (std::size_t step = 0; step < steps; ++step) {
        shifts_.land[step] = shifts[1 + static_cast<std::size_t>(chase.ladder.slot[step])];
    }
}

std::int64_t CentMoves::round_cents(double x)
{
    std::int64_t cents = 0;
    if (!round_to_hundredths(x, cents)) {
        pyext::raise(PyExc_ValueError, "an amount is too large to be rounded to the cent as a float");
    }
    return cents;
}

std::int32_t CentMoves::index_of(std::int64_t cents) const
{
    const std::int64_t offset = cents - lattice_.low;
    if (offset % lattice_.stride != 0) {
        pyext::raise(PyExc_ValueError, "a move left the lattice of the chase's balances");
    }
    const std::int64_t at = offset / lattice_.stride;
    if (at < 0 || at >= lattice_.size) {
        out_of_range();
    }
    return static_cast<std::int32_t>(at);
}

void CentMoves::out_of_range() { pyext::raise(PyExc_ValueError, "a move of a balance left the range of balances"); }

namespace {

// Whether x and y are positive, below 2**50 and of one binary exponent, and neither is a power of
// two (a sum that rounds onto one may have come from below it).
bool same_exponent(double x, double y) noexcept
{
    std::uint64_t x_bits = 0, y_bits = 0;
    std::memcpy(&x_bits, &x, sizeof x);
    std::memcpy(&y_bits, &y, sizeof y);
    // Shifting by 52 keeps the sign with the 11 exponent bits, so any negative number reads 2048
    // or more. The bound 1023 + 50 thus admits only positive values below 2**50, while the lower
    // bound of 1 rules out zero and subnormals. A zero fraction marks an exact power of two.
    constexpr std::uint64_t fraction = (std::uint64_t{1} << 52) - 1;
    const std::uint64_t sign_and_exponent = x_bits >> 52;
    return sign_and_exponent == y_bits >> 52 && sign_and_exponent >= 1 && sign_and_exponent < 1023 + 50 &&
           (x_bits & fraction) != 0 && (y_bits & fraction) != 0;
}

}  // namespace

bool CentMoves::repeats(std::int32_t at, std::int32_t other) const
{
    const double balance = lattice_.balance(at), shifted = lattice_.balance(other);
    if (!same_exponent(balance, shifted)) {
        return false;
    }
    for (int bit = 0; bit < rounded_; ++bit) {
        const double amount = amount_[static_cast<std::size_t>(bit)];
        if (!same_exponent(balance + amount, shifted + amount)) {
            return false;
        }
    }
    return true;
}

std::uint8_t CentMoves::learn(std::int32_t at)
{
    // Casting to unsigned makes a negative neighbour wrap above highest_, so it is refused. The
    // first neighbour whose bits are known and which repeats() accepts lends its whole byte,
    // `known` bit included.
    for (const std::int32_t other : {at - repeat_, at + repeat_}) {
        if (static_cast<std::uint32_t>(other) <= highest_ && (bits_[static_cast<std::size_t>(other)] & known) != 0 &&
            repeats(at, other)) {
            return bits_[static_cast<std::size_t>(at)] = bits_[static_cast<std::size_t>(other)];
        }
    }
    const double balance = lattice_.balance(at);
    const std::int64_t cents = lattice_.cents(at);
    std::uint8_t bits = known;
    for (int bit = 0; bit < rounded_; ++bit) {
        const std::int64_t lower = lower_cents_[static_cast<std::size_t>(bit)];
        // moved is the rounded result's distance from the lower neighbour. From 100 cents, a move
        // with lower 1 that rounds to 102 gives 1 and sets its bit; any value but 0 or 1 raises.
        const std::int64_t moved = round_cents(balance + amount_[static_cast<std::size_t>(bit)]) - cents - lower;
        if (moved != 0 && moved != 1) {
            pyext::raise(PyExc_ValueError, "a rounded move went further than its two neighbouring cents");
        }
        if ((lower + moved) % lattice_.stride != 0) {
            pyext::raise(PyExc_ValueError, "a move left the lattice of the chase's balances");
        }
        bits |= static_cast<std::uint8_t>(moved << bit);
    }
    bits_[static_cast<std::size_t>(at)] = bits;
    return bits;
}

}  // namespace velmora::exact
