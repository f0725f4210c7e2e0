// Where a stake and a win move a balance of the lattice, rounded exactly as the chase rounds:
//
//     staked = round(balance - base_unit, 2)
//     landed = round(staked + credit * base_unit, 2)
//
// A move whose exact amount is far from an odd half cent is the same whole number of lattice
// indices from every balance (the chase's description says which). The others are settled by
// each balance's own float error, always one of two neighbouring cents: which one is worked out
// once per balance, the first time a cycle needs it, and kept as one bit of a byte. At most
// seven moves are of that kind, since a unit of an odd half cent makes every even credit of it
// whole cents; the byte's top bit says whether the others are worked out.
//
// The bits repeat every 50 cents wherever no power of two comes between. Shifted by 0.50, cents
// / 100 and its sum with a move's amount stay on the same grid of floats while they keep their
// binary exponent (0.50 is an even number of its steps), so each float and each sum shifts by
// exactly 0.50; its rounding to the cent shifts by 50 cents, a tie to the even cent included,
// since 50 is even. A balance 50 cents from one whose bits are known, either way, takes them
// over when each of those floats keeps its exponent; elsewhere its bits are worked out.
#pragma once

#include "cent_balances/chase_lattice.hpp"
#include "pyext/raw_allocator.hpp"

#include <cstdint>
#include <numeric>

namespace velmora::exact {

class CentMoves {
public:
    explicit CentMoves(const Chase& chase);

    // A move's shift in indices, by the rounding bits of the balance it starts from.
    struct Shift {
        int bit;                         // of a rounded move; the `known` bit for a fixed one
        std::array<std::int32_t, 2> to;  // to the lower neighbour, to the upper

        // A choice rather than an index, so that a walk's next step waits on no second load.
        std::int32_t operator()(std::uint8_t bits) const noexcept { return (bits >> bit & 1) != 0 ? to[1] : to[0]; }
    };

    // The stake's shift, and the shift of a win at each step.
    struct Shifts {
        Shift stake;
        std::array<Shift, steps> land;
    };

    const Shifts& shifts() const noexcept { return shifts_; }

    // The rounding bits of the balance `at`, worked out the first time they are asked for.
    std::uint8_t bits(std::int32_t at) { return reader()(at); }

    // bits(), for a loop that stores through pointers: held in its locals, what it reads cannot
    // be taken to change with every store.
    class Reader {
    public:
        std::uint8_t operator()(std::int32_t at) const
        {
            if (static_cast<std::uint32_t>(at) > highest_) {
                out_of_range();
            }
            return within_range(at);
        }
        // The same for `at`, which the caller has made sure lies from 0 to the last that plays.
        std::uint8_t within_range(std::int32_t at) const
        {
            const std::uint8_t bits = bits_[static_cast<std::size_t>(at)];
            return bits & known ? bits : moves_->learn(at);
        }

    private:
        friend class CentMoves;
        Reader(CentMoves* moves, const std::uint8_t* bits, std::uint32_t highest)
            : moves_(moves), bits_(bits), highest_(highest)
        {}

        CentMoves* moves_;
        const std::uint8_t* bits_;
        std::uint32_t highest_;
    };
    Reader reader() noexcept { return {this, bits_.data(), highest_}; }

    // The balance after a stake from `at`, which plays.
    std::int32_t stake(std::int32_t at) { return at + shifts_.stake(bits(at)); }

    // Where a win at `step` lands from the staked balance `at`.
    std::int32_t land(int step, std::int32_t at) { return at + shifts_.land[static_cast<std::size_t>(step)](bits(at)); }

    // The lattice index of `cents`; raises ValueError off the lattice or out of range.
    std::int32_t index_of(std::int64_t cents) const;

    // round(x, 2) in cents, exactly as Python rounds.
    static std::int64_t round_cents(double x);

    // The cents over which the rounding bits repeat, and the same as lattice indices.
    static constexpr std::int64_t repeat_cents = 50;
    static std::int32_t repeat(const Lattice& lattice) noexcept
    {
        return static_cast<std::int32_t>(repeat_cents / std::gcd(repeat_cents, lattice.stride));
    }

private:
    static constexpr std::uint8_t known = 0x80;

    std::uint8_t learn(std::int32_t at);
    // Whether the balance `at` rounds every move as the balance `other`, a repeat away, does.
    bool repeats(std::int32_t at, std::int32_t other) const;
    [[noreturn]] static void out_of_range();

    const Lattice& lattice_;
    std::uint32_t highest_;  // the highest index a rounded move is asked from
    std::int32_t repeat_;    // in indices
    Shifts shifts_;
    int rounded_ = 0;                                         // moves rounded balance by balance
    std::array<double, 1 + most_slots> amount_{};             // what each of them adds to the balance
    std::array<std::int64_t, 1 + most_slots> lower_cents_{};  // and its lower neighbour, in cents
    pyext::Vector<std::uint8_t> bits_;  // per index: bit b set when rounded move b takes the upper neighbour
};

}  // namespace velmora::exact
