// The portable kernels: the generator's own twist, and the tempering and the test of every
// word in one pass. The kept count is added to rather than branched on, so the loop has no
// jump that depends on the words.

#include "strategy/native/mersenne_twister.hpp"
#include "strategy/native/spin_kernels.hpp"

namespace velmora::native {
namespace {

constexpr int words = MersenneTwister::word_count;

void twist(std::uint32_t* state) noexcept { MersenneTwister::twist_words(state); }

int keep_spins(const std::uint32_t* state, int first, std::uint8_t* spins) noexcept
{
    int kept = 0;
    for (int position = first; position < words; ++position) {
        const std::uint32_t number = MersenneTwister::temper_top(state[position]) >> 26;
        spins[kept] = static_cast<std::uint8_t>(number);
        kept += number < pocket_count ? 1 : 0;
    }
    return kept;
}

}  // namespace

const SpinKernels scalar_spin_kernels = {twist, keep_spins};

}  // namespace velmora::native
