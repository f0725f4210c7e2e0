// The kernels with 512-bit registers: sixteen words at a time, and the kept spins gathered
// with the compress instruction, which packs the lanes a mask selects to the bottom of a
// register in order.

#include "strategy/native/spin_kernels.hpp"

#if defined(VELMORA_X86_KERNELS)

#include "strategy/native/mersenne_twister.hpp"

// GCC 12's own 512-bit shift intrinsics start from an undefined register, which its
// uninitialised-value warnings then report inside its header.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#define VELMORA_AVX512 VELMORA_TARGET("avx512f,avx2,popcnt")

namespace velmora::native {
namespace {

using Generator = MersenneTwister;
constexpr int words = Generator::word_count;
constexpr int distance = Generator::shift_distance;
constexpr int lanes = 16;

VELMORA_AVX512 inline std::uint32_t mix(std::uint32_t current, std::uint32_t following, std::uint32_t distant) noexcept
{
    const std::uint32_t y = (current & Generator::upper) | (following & Generator::lower);
    return distant ^ (y >> 1) ^ ((0u - (y & 1u)) & Generator::matrix);
}

VELMORA_AVX512 inline __m512i mix(__m512i current, __m512i following, __m512i distant) noexcept
{
    const __m512i y =
        _mm512_or_si512(_mm512_and_si512(current, _mm512_set1_epi32(static_cast<int>(Generator::upper))),
                        _mm512_and_si512(following, _mm512_set1_epi32(static_cast<int>(Generator::lower))));
    // All ones where the low bit is set: the matrix is added in those lanes only.
    const __m512i odd = _mm512_srai_epi32(_mm512_slli_epi32(y, 31), 31);
    const __m512i matrix = _mm512_and_si512(odd, _mm512_set1_epi32(static_cast<int>(Generator::matrix)));
    return _mm512_xor_si512(_mm512_xor_si512(distant, _mm512_srli_epi32(y, 1)), matrix);
}

VELMORA_AVX512 inline __m512i load(const std::uint32_t* at) noexcept { return _mm512_loadu_si512(at); }

// Word k becomes mix(k, k + 1, k + 397), the last index taken round the end. Up to word 226
// the third word is one not yet replaced; from 227 on it is one replaced earlier in this
// twist, always at least 227 words back, so a block of sixteen never reads its own output.
VELMORA_AVX512 void twist(std::uint32_t* state) noexcept
{
    constexpr int wrap = words - distance;  // 227
    int k = 0;
    for (; k + lanes <= wrap; k += lanes) {
        _mm512_storeu_si512(state + k, mix(load(state + k), load(state + k + 1), load(state + k + distance)));
    }
    for (; k < wrap; ++k) {
        state[k] = mix(state[k], state[k + 1], state[k + distance]);
    }
    for (; k + lanes <= words - 1; k += lanes) {
        _mm512_storeu_si512(state + k, mix(load(state + k), load(state + k + 1), load(state + k - wrap)));
    }
    for (; k < words - 1; ++k) {
        state[k] = mix(state[k], state[k + 1], state[k - wrap]);
    }
    state[words - 1] = mix(state[words - 1], state[0], state[distance - 1]);
}

// The spins of sixteen words, or of the lanes `present` selects, stored from `spins` in
// lane order.
VELMORA_AVX512 inline int keep_block(__m512i y, __mmask16 present, std::uint8_t* spins) noexcept
{
    y = _mm512_xor_si512(y, _mm512_srli_epi32(y, 11));
    y = _mm512_xor_si512(
        y, _mm512_and_si512(_mm512_slli_epi32(y, 7), _mm512_set1_epi32(static_cast<int>(Generator::temper_b))));
    y = _mm512_xor_si512(
        y, _mm512_and_si512(_mm512_slli_epi32(y, 15), _mm512_set1_epi32(static_cast<int>(Generator::temper_c))));
    const __m512i numbers = _mm512_srli_epi32(y, 26);
    const __mmask16 kept =
        _mm512_mask_cmplt_epu32_mask(present, numbers, _mm512_set1_epi32(static_cast<int>(pocket_count)));
    const __m128i packed = _mm512_cvtepi32_epi8(_mm512_maskz_compress_epi32(kept, numbers));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(spins), packed);
    return _mm_popcnt_u32(static_cast<unsigned>(kept));
}

VELMORA_AVX512 int keep_spins(const std::uint32_t* state, int first, std::uint8_t* spins) noexcept
{
    int kept = 0;
    int position = first;
    for (; position + lanes <= words; position += lanes) {
        kept += keep_block(load(state + position), 0xffff, spins + kept);
    }
    if (position < words) {
        // The last sixteen words, of which those before `position` are used already.
        const auto present = static_cast<__mmask16>(0xffffu << (position - (words - lanes)));
        kept += keep_block(load(state + words - lanes), present, spins + kept);
    }
    return kept;
}

}  // namespace

const SpinKernels avx512_spin_kernels = {twist, keep_spins};

}  // namespace velmora::native

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#endif
