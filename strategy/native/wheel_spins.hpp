// The numbers `random.choice(range(37))` gives, drawn straight from the generator's words.
// One spin is `_randbelow(37)`: getrandbits(6), the top 6 bits of one output, repeated until
// the value is below 37, so a spin uses 64/37 outputs on average. Testing each output as it
// is drawn makes the loop branch unpredictably on every other output; instead a kernel
// (spin_kernels.hpp) tempers and tests the words not yet used in one pass and stores the kept
// numbers in order. Spins then read the list. When the chases stop, the generator's index is
// set just past the word of the last number used (found by counting the kept ones again),
// exactly where drawing them one by one would have left it.
#pragma once

#include "strategy/native/mersenne_twister.hpp"
#include "strategy/native/spin_kernels.hpp"

#include <array>
#include <cstdint>

namespace velmora::native {

class WheelSpins {
public:
    WheelSpins(MersenneTwister& generator, const SpinKernels& kernels) noexcept
        : generator_(generator), kernels_(kernels)
    {}
    WheelSpins(const WheelSpins&) = delete;
    WheelSpins& operator=(const WheelSpins&) = delete;

    // Leaves the generator as the spins drawn so far leave it.
    ~WheelSpins() { give_back(); }

    // The spins not yet read: from `next` to `end`. Reading is the caller's business; it
    // hands back where it got to, and gets a fresh run when it has read them all.
    struct Run {
        const std::uint8_t* next;
        const std::uint8_t* end;
    };

    Run unread() const noexcept { return {numbers_.data() + used_, numbers_.data() + kept_}; }

    // Everything before `reached` has been used.
    void mark_used(const std::uint8_t* reached) noexcept { used_ = static_cast<int>(reached - numbers_.data()); }

    // The next run, after all of the current one has been used; never empty.
    Run refill() noexcept
    {
        do {
            if (generator_.index >= words) {
                kernels_.twist(generator_.words.data());
                generator_.index = 0;
            }
            first_ = generator_.index;
            kept_ = kernels_.keep_spins(generator_.words.data(), first_, numbers_.data());
            used_ = 0;
            // Every word up to the end is now spoken for; give_back moves the index back to
            // just past the last one actually used.
            generator_.index = words;
        } while (kept_ == 0);
        return unread();
    }

    std::uint32_t next() noexcept
    {
        if (used_ == kept_) {
            refill();
        }
        return numbers_[static_cast<std::size_t>(used_++)];
    }

private:
    static constexpr int words = MersenneTwister::word_count;

    void give_back() noexcept
    {
        if (used_ == 0) {
            return;
        }
        int kept = 0;
        for (int position = first_; position < words; ++position) {
            const std::uint32_t number =
                MersenneTwister::temper_top(generator_.words[static_cast<std::size_t>(position)]) >> 26;
            kept += number < pocket_count ? 1 : 0;
            if (kept == used_) {
                generator_.index = position + 1;
                return;
            }
        }
    }

    MersenneTwister& generator_;
    const SpinKernels& kernels_;
    std::array<std::uint8_t, words + spin_buffer_slack> numbers_{};
    int first_ = 0;
    int kept_ = 0;
    int used_ = 0;
};

}  // namespace velmora::native
