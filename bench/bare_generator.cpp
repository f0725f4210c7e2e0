// Benchmark floors: the engine's generator producing what an estimate consumed and nothing
// else. Compiled by planning_bench.py, with the engine's kernel sources and the module's
// optimisation and floating-point flags. The outputs are summed so that none of them can be
// optimised away, and the state is written back so that the benchmark can check it ends
// where the estimate left the module's generator.
#include "chase_rules/chase_ladder.hpp"
#include "strategy/native/instruction_set.hpp"
#include "strategy/native/mersenne_twister.hpp"
#include "strategy/native/spin_kernels.hpp"
#include "strategy/native/spin_settlement.hpp"
#include "strategy/native/wheel_spins.hpp"

#include <array>
#include <cstdint>

#if defined(_WIN32)
#define VELMORA_FLOOR extern "C" __declspec(dllexport)
#else
#define VELMORA_FLOOR extern "C"
#endif

using velmora::native::MersenneTwister;

namespace {

MersenneTwister load(const unsigned* words, const int* index)
{
    MersenneTwister generator;
    for (int i = 0; i < MersenneTwister::word_count; ++i) {
        generator.words[static_cast<std::size_t>(i)] = words[i];
    }
    generator.index = *index;
    return generator;
}

void store(const MersenneTwister& generator, unsigned* words, int* index)
{
    for (int i = 0; i < MersenneTwister::word_count; ++i) {
        words[i] = generator.words[static_cast<std::size_t>(i)];
    }
    *index = generator.index;
}

velmora::native::InstructionSet best_set()
{
    return velmora::native::choose_instruction_set(nullptr, velmora::native::supported_sets());
}

// The best kernels producing `spins` accepted spins, read in runs as the engine reads them.
// With `stepping`, each spin also goes through the ladder's step rule alone, the least any
// chase does with a spin: one comparison and one conditional move, each depending on the last.
unsigned vector_spins(unsigned* words, int* index, long long spins, bool stepping)
{
    static constexpr auto last = [] {
        std::array<std::int64_t, 64> by_number{};
        for (std::size_t number = 0; number < by_number.size(); ++number) {
            by_number[number] = velmora::last_winning_step(static_cast<int>(number));
        }
        return by_number;
    }();
    MersenneTwister generator = load(words, index);
    unsigned sum = 0;
    std::int64_t step = 0;
    {
        velmora::native::WheelSpins wheel(generator, velmora::native::spin_kernels(best_set()));
        long long left = spins;
        while (left > 0) {
            const auto run = wheel.refill();
            const long long available = run.end - run.next;
            const long long taken = available < left ? available : left;
            if (stepping) {
                for (long long i = 0; i < taken; ++i) {
                    step = velmora::native::settle(last[run.next[i]], step, 0, 0).next_step;
                    if (step == velmora::chase_length) [[unlikely]] {
                        step = 0;
                    }
                    sum += static_cast<unsigned>(step);
                }
            } else {
                for (long long i = 0; i < taken; ++i) {
                    sum += run.next[i];
                }
            }
            wheel.mark_used(run.next + taken);
            left -= taken;
        }
    }
    store(generator, words, index);
    return sum;
}

}  // namespace

// The scalar generator: `outputs` 32-bit outputs, one at a time.
VELMORA_FLOOR unsigned velmora_bare_generator(unsigned* words, int* index, long long outputs)
{
    MersenneTwister generator = load(words, index);
    unsigned sum = 0;
    for (long long i = 0; i < outputs; ++i) {
        sum += generator.next();
    }
    store(generator, words, index);
    return sum;
}

// The instruction set of the best vector kernels on this machine (0 when there are none).
VELMORA_FLOOR int velmora_best_vector_set() { return static_cast<int>(best_set()); }

VELMORA_FLOOR unsigned velmora_vector_spins(unsigned* words, int* index, long long spins)
{
    return vector_spins(words, index, spins, false);
}

VELMORA_FLOOR unsigned velmora_stepped_spins(unsigned* words, int* index, long long spins)
{
    return vector_spins(words, index, spins, true);
}

// How many of the next `outputs` outputs are spins (below 37 in their top 6 bits).
VELMORA_FLOOR long long velmora_count_spins(const unsigned* words, const int* index, long long outputs)
{
    MersenneTwister generator = load(words, index);
    long long spins = 0;
    for (long long i = 0; i < outputs; ++i) {
        spins += (generator.next() >> 26) < velmora::native::pocket_count ? 1 : 0;
    }
    return spins;
}
