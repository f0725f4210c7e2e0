// Benchmark floor: the engine's own Mersenne Twister producing a given number of 32-bit
// outputs and nothing else. Compiled by planning_bench.py with the module's optimisation and
// floating-point flags. The outputs are summed so that none of them can be optimised away,
// and the state is written back so that the benchmark can check it ends where the estimate
// left the module's generator.
#include "strategy/native/mersenne_twister.hpp"

extern "C"
#if defined(_WIN32)
__declspec(dllexport)
#endif
unsigned velmora_bare_generator(unsigned* words, int* index, long long outputs)
{
    velmora::native::MersenneTwister generator;
    for (int i = 0; i < velmora::native::MersenneTwister::word_count; ++i) {
        generator.words[static_cast<std::size_t>(i)] = words[i];
    }
    generator.index = *index;
    unsigned sum = 0;
    for (long long i = 0; i < outputs; ++i) {
        sum += generator.next();
    }
    for (int i = 0; i < velmora::native::MersenneTwister::word_count; ++i) {
        words[i] = generator.words[static_cast<std::size_t>(i)];
    }
    *index = generator.index;
    return sum;
}
