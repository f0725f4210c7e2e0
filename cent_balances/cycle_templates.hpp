// Cycles kept so that a balance whose moves round the same way as a kept one's is shifted, not
// walked again.
//
// Balances 50 cents apart mostly round every move alike (see cent_moves.hpp), so they mostly take
// the very same moves. A kept cycle serves a balance only when every balance the kept walk read
// its rounding bits from, shifted, holds the same bits: then each step of the new walk reads the
// bits the kept one read, and makes the same moves (by induction over the steps). Near a power of
// two, where the repeat breaks, the check fails and the cycle is walked.
#pragma once

#include "cent_balances/cent_moves.hpp"
#include "cent_balances/chase_lattice.hpp"
#include "pyext/raw_allocator.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace velmora::exact {

// A cycle of a chase without the half-back rule, that played every step.
struct CycleTemplate {
    std::int32_t from = -1;     // the balance it was walked from; -1 while none is kept
    std::int32_t pattern = -1;  // its landings as the graph's pattern, once a node follows it
    // The balances the walk read rounding bits from, less `from`: the start, then the balance
    // after each stake; and the bits it read there.
    std::array<std::int32_t, steps + 1> read{};
    std::array<std::uint8_t, steps + 1> bits{};
    std::array<std::int32_t, steps> landing{};  // where each step's win lands, less `from`
    std::int32_t lowest_landing = 0;
    std::int32_t highest_landing = 0;
    // Where every win lands on a balance that plays, below the horizon: the chance that a win
    // lands back on `from`, the chance that one lands higher less the chance one lands lower,
    // and, where the landings span fewer than 64 balances, bit (landing - lowest_landing) set
    // for each (0 otherwise).
    double returning = 0.0;
    double drift = 0.0;
    std::uint64_t landing_marks = 0;
};

class CycleTemplates {
public:
    explicit CycleTemplates(const Lattice& lattice) : lattice_(lattice), period_(CentMoves::repeat(lattice)) {}

    // Whether cycles are kept once `played` have been played out: the few hundred bytes a residue
    // costs come to under a hundred a balance from there on, and much more for a hundred balances.
    static bool worth_keeping(std::int32_t played) noexcept { return played >= 256; }

    // The kept cycle that the balance `at`, which plays, would walk shifted; null if none.
    CycleTemplate* matching(std::int32_t at, const CentMoves::Reader& bits)
    {
        if (kept_.empty()) {
            return nullptr;
        }
        CycleTemplate& kept = kept_[static_cast<std::size_t>(at % period_)];
        // Every balance but the last one staked must play; none may fall off the lattice.
        if (kept.from < 0 || at + kept.read[steps - 1] < lattice_.first || at + kept.read[steps] < 0 ||
            at + kept.lowest_landing < 0 || at + kept.highest_landing >= lattice_.size) {
            return nullptr;
        }
        // Every balance read lies from at + read[steps] up to `at`: the walk only goes down.
        for (std::size_t step = 0; step <= steps; ++step) {
            if (bits.within_range(at + kept.read[step]) != kept.bits[step]) {
                return nullptr;
            }
        }
        return &kept;
    }

    // Keeps the cycle from `at` that read its bits at the balances `read` and landed its wins on
    // `landing`, in place of the one kept for its residue; `chance` is that of a win at each step.
    void keep(std::int32_t at, const std::int32_t* read, const std::int32_t* landing, const CentMoves::Reader& bits,
              const double* chance)
    {
        kept_.resize(static_cast<std::size_t>(period_));
        CycleTemplate& kept = kept_[static_cast<std::size_t>(at % period_)];
        kept.from = at;
        kept.pattern = -1;
        for (std::size_t step = 0; step <= steps; ++step) {
            kept.read[step] = read[step] - at;
            kept.bits[step] = bits(read[step]);
        }
        kept.lowest_landing = kept.highest_landing = landing[0] - at;
        for (std::size_t step = 0; step < steps; ++step) {
            kept.landing[step] = landing[step] - at;
            kept.lowest_landing = std::min(kept.lowest_landing, kept.landing[step]);
            kept.highest_landing = std::max(kept.highest_landing, kept.landing[step]);
        }
        kept.returning = kept.drift = 0.0;
        kept.landing_marks = 0;
        const bool few = kept.highest_landing - kept.lowest_landing < 64;
        for (std::size_t step = 0; step < steps; ++step) {
            const std::int32_t moved = kept.landing[step];
            (moved == 0 ? kept.returning : kept.drift) += moved < 0 ? -chance[step] : chance[step];
            if (few) {
                kept.landing_marks |= std::uint64_t{1} << (moved - kept.lowest_landing);
            }
        }
    }

private:
    const Lattice& lattice_;
    std::int32_t period_;  // in lattice indices
    pyext::Vector<CycleTemplate> kept_;
};

}  // namespace velmora::exact
