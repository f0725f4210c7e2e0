// MT19937, the generator behind Python's `random` module, word for word: 624 32-bit state
// words and the position of the next word to temper. The whole state is refilled ("twisted")
// only when a word is asked for and all 624 have been used, so a state read from Python,
// advanced here and written back is the state Python itself would have reached.
#pragma once

#include <array>
#include <cstdint>

namespace velmora::native {

class MersenneTwister {
public:
    static constexpr int word_count = 624;

    std::array<std::uint32_t, word_count> words{};
    int index = word_count;  // 0 to 624; 624 means the next output twists first

    std::uint32_t next() noexcept
    {
        if (index >= word_count) {
            twist();
        }
        return temper(words[static_cast<std::size_t>(index++)]);
    }

    // The output a state word gives.
    static std::uint32_t temper(std::uint32_t y) noexcept
    {
        y = temper_top(y);
        y ^= y >> 18;
        return y;
    }

    // The output without its last step, which changes none of the top 14 bits.
    static std::uint32_t temper_top(std::uint32_t y) noexcept
    {
        y ^= y >> 11;
        y ^= (y << 7) & temper_b;
        y ^= (y << 15) & temper_c;
        return y;
    }

    // Refills all 624 words from the previous ones and starts again at word 0. Kept out of
    // line: it runs once per 624 outputs and would only bloat the loops that draw.
#if defined(_MSC_VER)
    __declspec(noinline)
#else
    [[gnu::noinline]]
#endif
    void twist() noexcept
    {
        twist_words(words.data());
        index = 0;
    }

    // The same on a bare array of 624 words.
    static void twist_words(std::uint32_t* words) noexcept
    {
        constexpr int n = word_count;
        constexpr int m = shift_distance;
        int k = 0;
        for (; k < n - m; ++k) {
            words[k] = mix(words[k], words[k + 1], words[k + m]);
        }
        for (; k < n - 1; ++k) {
            words[k] = mix(words[k], words[k + 1], words[k + m - n]);
        }
        words[n - 1] = mix(words[n - 1], words[0], words[m - 1]);
    }

    // The twist's constants, which the vector kernels share.
    static constexpr int shift_distance = 397;
    static constexpr std::uint32_t matrix = 0x9908b0dfu;
    static constexpr std::uint32_t upper = 0x80000000u;
    static constexpr std::uint32_t lower = 0x7fffffffu;
    // The tempering's masks.
    static constexpr std::uint32_t temper_b = 0x9d2c5680u;
    static constexpr std::uint32_t temper_c = 0xefc60000u;

private:
    static std::uint32_t mix(std::uint32_t current, std::uint32_t following, std::uint32_t distant) noexcept
    {
        const std::uint32_t y = (current & upper) | (following & lower);
        return distant ^ (y >> 1) ^ ((y & 1u) != 0 ? matrix : 0u);
    }
};

}  // namespace velmora::native
