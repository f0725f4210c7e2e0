// Test harness only: the native engine's instruction-set choice, its generator kernels and
// its memo of rounded balance moves, compiled on their own so that the tests can hold them
// against the scalar reference and against Python. The module namespace offers no way in,
// and must not.
#include "strategy/native/instruction_set.hpp"
#include "strategy/native/mersenne_twister.hpp"
#include "strategy/native/rounded_transitions.hpp"
#include "strategy/native/spin_kernels.hpp"

#include <vector>

#if defined(_WIN32)
#define VELMORA_PROBE extern "C" __declspec(dllexport)
#else
#define VELMORA_PROBE extern "C"
#endif

using namespace velmora::native;

// Bit 0: AVX2, bit 1: AVX-512, as this machine and build support them.
VELMORA_PROBE int velmora_supported_sets()
{
    const SupportedSets supported = supported_sets();
    return (supported.avx2 ? 1 : 0) | (supported.avx512 ? 2 : 0);
}

VELMORA_PROBE int velmora_choose_set(const char* requested, int supported)
{
    SupportedSets sets;
    sets.avx2 = (supported & 1) != 0;
    sets.avx512 = (supported & 2) != 0;
    return static_cast<int>(choose_instruction_set(requested, sets));
}

VELMORA_PROBE void velmora_twist(int set, unsigned* words)
{
    spin_kernels(static_cast<InstructionSet>(set)).twist(reinterpret_cast<std::uint32_t*>(words));
}

// The kept spins of words[first..624), into `spins` (room for 624 + the kernels' slack).
VELMORA_PROBE int velmora_keep_spins(int set, const unsigned* words, int first, unsigned char* spins)
{
    return spin_kernels(static_cast<InstructionSet>(set))
        .keep_spins(reinterpret_cast<const std::uint32_t*>(words), first, spins);
}

// Stake -unit, credits multiple * unit, all rounded at each use, for balances of hundredths
// from lowest to highest; each (balance, slot) pair looked up in turn.
VELMORA_PROBE void velmora_rounded_moves(double unit, const double* multiples, int multiple_count, long long lowest,
                                         long long highest, long long start, long long entry_limit,
                                         const long long* balances, const unsigned* slots, long long* moved,
                                         long long count, long long* covered)
{
    Transition stake;
    stake.exact_shift = false;
    stake.addend = -unit;
    std::vector<Transition> credits;
    for (int i = 0; i < multiple_count; ++i) {
        Transition credit;
        credit.exact_shift = false;
        credit.addend = multiples[i] * unit;
        credits.push_back(credit);
    }
    RoundedTransitions moves(stake, credits, lowest, highest, start, static_cast<std::size_t>(entry_limit));
    for (long long i = 0; i < count; ++i) {
        moved[i] = moves.after(balances[i], slots[i]);
    }
    covered[0] = moves.first_row();
    covered[1] = static_cast<long long>(moves.rows());
}
