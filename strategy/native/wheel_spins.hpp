// The numbers `random.choice(range(37))` gives, drawn straight from the generator's words.
// One spin is `_randbelow(37)`: getrandbits(6), the top 6 bits of one output, repeated until
// the value is below 37, so a spin uses 64/37 outputs on average. Testing each output as it
// is drawn makes the loop branch unpredictably on every other output; instead the outputs of
// the words not yet used are tempered and tested in one pass, the kept numbers stored in
// order with the position of the word each came from. Spins then read the list, and when
// the chases stop the generator's index is set just past the word of the last number used,
// exactly where drawing them one by one would have left it.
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
        if (used_ > 0) {
            generator_.index = positions_[static_cast<std::size_t>(used_ - 1)] + 1;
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
            kept_ = 0;
            used_ = 0;
            for (int position = generator_.index; position < words; ++position) {
                const std::uint32_t number =
                    MersenneTwister::temper(generator_.words[static_cast<std::size_t>(position)]) >> 26;
                numbers_[static_cast<std::size_t>(kept_)] = static_cast<std::uint8_t>(number);
                positions_[static_cast<std::size_t>(kept_)] = static_cast<std::uint16_t>(position);
                kept_ += number < 37u ? 1 : 0;
            }
            // Every word of the block is now spoken for; the destructor moves the index back
            // to just past the last one actually used.
            generator_.index = words;
        } while (kept_ == 0);
    }

    MersenneTwister& generator_;
    std::array<std::uint8_t, words> numbers_{};
    std::array<std::uint16_t, words> positions_{};
    int kept_ = 0;
    int used_ = 0;
};

}  // namespace velmora::native
