// The numbers `random.choice(range(37))` gives, drawn straight from the generator's words.
// One spin is `_randbelow(37)`: getrandbits(6), the top 6 bits of one output, repeated until
// the value is below 37, so a spin uses 64/37 outputs on average. Testing each output as it
// is drawn makes the loop branch unpredictably on every other output; instead the outputs of
// the words not yet used are tempered and tested in one pass, and the kept numbers stored in
// order. Spins then read the list. When the chases stop, the generator's index is set just
// past the word of the last number used (found by counting the kept ones again), exactly
// where drawing them one by one would have left it.
#pragma once

#include "strategy/native/mersenne_twister.hpp"

#include <array>
#include <cstdint>

namespace velmora::native {

class WheelSpins {
public:
    explicit WheelSpins(MersenneTwister& generator) noexcept : generator_(generator) {}
    WheelSpins(const WheelSpins&) = delete;
    WheelSpins& operator=(const WheelSpins&) = delete;

    // Leaves the generator as the spins drawn so far leave it.
    ~WheelSpins()
    {
        if (used_ == 0) {
            return;
        }
        int kept = 0;
        for (int position = first_; position < words; ++position) {
            const std::uint32_t number =
                MersenneTwister::temper(generator_.words[static_cast<std::size_t>(position)]) >> 26;
            kept += number < 37u ? 1 : 0;
            if (kept == used_) {
                generator_.index = position + 1;
                return;
            }
        }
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

    void refill() noexcept
    {
        do {
            if (generator_.index >= words) {
                generator_.twist();
            }
            // In locals: the byte stores could otherwise alias the counters.
            const int first = generator_.index;
            const std::uint32_t* const source = generator_.words.data();
            std::uint8_t* const kept_numbers = numbers_.data();
            int kept = 0;
            for (int position = first; position < words; ++position) {
                const std::uint32_t number = MersenneTwister::temper(source[position]) >> 26;
                kept_numbers[kept] = static_cast<std::uint8_t>(number);
                kept += number < 37u ? 1 : 0;
            }
            first_ = first;
            kept_ = kept;
            used_ = 0;
            // Every word up to the end is now spoken for; the destructor moves the index
            // back to just past the last one actually used.
            generator_.index = words;
        } while (kept_ == 0);
    }

    MersenneTwister& generator_;
    std::array<std::uint8_t, words> numbers_{};
    int first_ = 0;
    int kept_ = 0;
    int used_ = 0;
};

}  // namespace velmora::native
