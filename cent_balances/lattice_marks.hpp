// One mark per lattice index: which balances a search has reached, and how many below any one.
#pragma once

#include "pyext/raw_allocator.hpp"

#include <cstdint>

namespace velmora::exact {

// The bits set in a word, without the processor's own instruction (not every build may use it).
inline int bits_set(std::uint64_t word) noexcept
{
    word -= word >> 1 & 0x5555555555555555u;
    word = (word & 0x3333333333333333u) + (word >> 2 & 0x3333333333333333u);
    word = (word + (word >> 4)) & 0x0f0f0f0f0f0f0f0fu;
    return static_cast<int>(word * 0x0101010101010101u >> 56);
}

// The place of the lowest bit set in a word that is not 0.
inline int lowest_bit(std::uint64_t word) noexcept { return bits_set((word & (~word + 1)) - 1); }

// One bit per lattice index, and the count of bits set below any index once `count` is done.
class Bitset {
public:
    explicit Bitset(std::int32_t size) : words_(static_cast<std::size_t>(size) / 64 + 1, 0) {}

    // Sets the bit; whether it was clear.
    bool set(std::int32_t at) { return set(words_.data(), at); }
    // The same on the words, for a loop that holds them in a local.
    static bool set(std::uint64_t* words, std::int32_t at)
    {
        std::uint64_t& word = words[static_cast<std::size_t>(at) >> 6];
        const std::uint64_t bit = std::uint64_t{1} << (at & 63);
        const bool clear = !(word & bit);
        word |= bit;
        return clear;
    }
    std::uint64_t* words() noexcept { return words_.data(); }
    bool test(std::int32_t at) const { return words_[static_cast<std::size_t>(at) >> 6] >> (at & 63) & 1; }

    void count()
    {
        below_.resize(words_.size());
        std::int32_t total = 0;
        for (std::size_t word = 0; word < words_.size(); ++word) {
            below_[word] = total;
            total += bits_set(words_[word]);
        }
    }
    std::int32_t below(std::int32_t at) const
    {
        const auto word = static_cast<std::size_t>(at) >> 6;
        const std::uint64_t under = (std::uint64_t{1} << (at & 63)) - 1;
        return below_[word] + bits_set(words_[word] & under);
    }

private:
    pyext::Vector<std::uint64_t> words_;
    pyext::Vector<std::int32_t> below_;
};

}  // namespace velmora::exact
