// The kernels with 256-bit registers: eight words at a time. AVX2 has no compress
// instruction, so the eight candidate numbers are first packed into the low 8 bytes of a
// register and then moved together with a byte shuffle looked up by the mask of those kept.

#include "strategy/native/spin_kernels.hpp"

#if defined(VELMORA_X86_KERNELS)

#include "strategy/native/mersenne_twister.hpp"

#include <array>
#include <immintrin.h>

#define VELMORA_AVX2 VELMORA_TARGET("avx2,popcnt")

namespace velmora::native {
namespace {

using Generator = MersenneTwister;
constexpr int words = Generator::word_count;
constexpr int distance = Generator::shift_distance;
constexpr int lanes = 8;

// For each mask of 8 lanes, the byte shuffle that moves the selected bytes to the front in
// order (0x80 clears a byte).
constexpr std::array<std::uint64_t, 256> compaction_shuffles = [] {
    std::array<std::uint64_t, 256> shuffles{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        std::uint64_t shuffle = 0;
        int filled = 0;
        for (unsigned lane = 0; lane < 8; ++lane) {
            if ((mask >> lane) & 1u) {
                shuffle |= std::uint64_t{lane} << (8 * filled++);
            }
        }
        for (; filled < 8; ++filled) {
            shuffle |= std::uint64_t{0x80} << (8 * filled);
        }
        shuffles[mask] = shuffle;
    }
    return shuffles;
}();

VELMORA_AVX2 inline std::uint32_t mix(std::uint32_t current, std::uint32_t following, std::uint32_t distant) noexcept
{
    const std::uint32_t y = (current & Generator::upper) | (following & Generator::lower);
    return distant ^ (y >> 1) ^ ((0u - (y & 1u)) & Generator::matrix);
}

VELMORA_AVX2 inline __m256i mix(__m256i current, __m256i following, __m256i distant) noexcept
{
    const __m256i y =
        _mm256_or_si256(_mm256_and_si256(current, _mm256_set1_epi32(static_cast<int>(Generator::upper))),
                        _mm256_and_si256(following, _mm256_set1_epi32(static_cast<int>(Generator::lower))));
    const __m256i odd = _mm256_srai_epi32(_mm256_slli_epi32(y, 31), 31);
    const __m256i matrix = _mm256_and_si256(odd, _mm256_set1_epi32(static_cast<int>(Generator::matrix)));
    return _mm256_xor_si256(_mm256_xor_si256(distant, _mm256_srli_epi32(y, 1)), matrix);
}

VELMORA_AVX2 inline __m256i load(const std::uint32_t* at) noexcept
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

VELMORA_AVX2 inline void store(std::uint32_t* at, __m256i value) noexcept
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), value);
}

// See the 512-bit twist: the same blocks, eight words wide.
VELMORA_AVX2 void twist(std::uint32_t* state) noexcept
{
    constexpr int wrap = words - distance;
    int k = 0;
    for (; k + lanes <= wrap; k += lanes) {
        store(state + k, mix(load(state + k), load(state + k + 1), load(state + k + distance)));
    }
    for (; k < wrap; ++k) {
        state[k] = mix(state[k], state[k + 1], state[k + distance]);
    }
    for (; k + lanes <= words - 1; k += lanes) {
        store(state + k, mix(load(state + k), load(state + k + 1), load(state + k - wrap)));
    }
    for (; k < words - 1; ++k) {
        state[k] = mix(state[k], state[k + 1], state[k - wrap]);
    }
    state[words - 1] = mix(state[words - 1], state[0], state[distance - 1]);
}

VELMORA_AVX2 int keep_spins(const std::uint32_t* state, int first, std::uint8_t* spins) noexcept
{
    const __m256i temper_b = _mm256_set1_epi32(static_cast<int>(Generator::temper_b));
    const __m256i temper_c = _mm256_set1_epi32(static_cast<int>(Generator::temper_c));
    const __m256i pockets = _mm256_set1_epi32(static_cast<int>(pocket_count));
    // Byte 0 of each 32-bit lane to the low 4 bytes of its 128-bit half.
    const __m256i low_bytes = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8, 12,
                                               -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    // Then those two groups of four side by side.
    const __m256i join_halves = _mm256_setr_epi32(0, 4, 0, 0, 0, 0, 0, 0);
    int kept = 0;
    int position = first;
    for (; position + lanes <= words; position += lanes) {
        __m256i y = load(state + position);
        y = _mm256_xor_si256(y, _mm256_srli_epi32(y, 11));
        y = _mm256_xor_si256(y, _mm256_and_si256(_mm256_slli_epi32(y, 7), temper_b));
        y = _mm256_xor_si256(y, _mm256_and_si256(_mm256_slli_epi32(y, 15), temper_c));
        const __m256i numbers = _mm256_srli_epi32(y, 26);
        // Numbers are below 64, so the signed comparison is the unsigned one.
        const __m256i below = _mm256_cmpgt_epi32(pockets, numbers);
        const auto mask = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(below)));
        const __m128i packed =
            _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(numbers, low_bytes), join_halves));
        const __m128i shuffle = _mm_cvtsi64_si128(static_cast<long long>(compaction_shuffles[mask]));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(spins + kept), _mm_shuffle_epi8(packed, shuffle));
        kept += _mm_popcnt_u32(mask);
    }
    for (; position < words; ++position) {
        const std::uint32_t number = Generator::temper_top(state[position]) >> 26;
        spins[kept] = static_cast<std::uint8_t>(number);
        kept += number < pocket_count ? 1 : 0;
    }
    return kept;
}

}  // namespace

const SpinKernels avx2_spin_kernels = {twist, keep_spins};

}  // namespace velmora::native

#endif
