#include "strategy/native/instruction_set.hpp"

#include "strategy/native/isa_target.hpp"

#include <cstdlib>
#include <cstring>

#if defined(VELMORA_X86_KERNELS) && defined(_MSC_VER) && !defined(__clang__)
#include <immintrin.h>
#include <intrin.h>
#endif

namespace velmora::native {

SupportedSets supported_sets() noexcept
{
    SupportedSets supported;
#if defined(VELMORA_X86_KERNELS) && (defined(__GNUC__) || defined(__clang__))
    // The runtime library checks the processor's feature bits and, for the wide registers,
    // that the operating system saves them.
    __builtin_cpu_init();
    const bool popcnt = __builtin_cpu_supports("popcnt") != 0;
    supported.avx2 = popcnt && __builtin_cpu_supports("avx2") != 0;
    supported.avx512 = supported.avx2 && __builtin_cpu_supports("avx512f") != 0;
#elif defined(VELMORA_X86_KERNELS) && defined(_MSC_VER)
    int registers[4] = {};
    __cpuid(registers, 0);
    const int highest_leaf = registers[0];
    __cpuid(registers, 1);
    const bool popcnt = (registers[2] & (1 << 23)) != 0;
    const bool os_saves_state = (registers[2] & (1 << 27)) != 0;
    const bool avx = (registers[2] & (1 << 28)) != 0;
    if (highest_leaf >= 7 && os_saves_state && avx && popcnt) {
        // XCR0: bits 1-2 are the vector registers' halves, 5-7 the mask and upper registers.
        const unsigned long long saved = _xgetbv(0);
        __cpuidex(registers, 7, 0);
        supported.avx2 = (saved & 0x6) == 0x6 && (registers[1] & (1 << 5)) != 0;
        supported.avx512 = supported.avx2 && (saved & 0xe6) == 0xe6 && (registers[1] & (1 << 16)) != 0;
    }
#endif
    return supported;
}

InstructionSet choose_instruction_set(const char* requested, SupportedSets supported) noexcept
{
    if (requested == nullptr || *requested == '\0') {
        if (supported.avx512) {
            return InstructionSet::avx512;
        }
        return supported.avx2 ? InstructionSet::avx2 : InstructionSet::scalar;
    }
    if (std::strcmp(requested, "avx512") == 0 && supported.avx512) {
        return InstructionSet::avx512;
    }
    if (std::strcmp(requested, "avx2") == 0 && supported.avx2) {
        return InstructionSet::avx2;
    }
    // "scalar", an unknown name, or a path this machine lacks: someone who names a path
    // does not want the automatic choice, and the scalar path runs everywhere.
    return InstructionSet::scalar;
}

InstructionSet chosen_instruction_set() noexcept
{
    static const InstructionSet chosen = [] {
#if defined(_MSC_VER) && !defined(__clang__)
#pragma warning(suppress : 4996)  // getenv: read once, before anything could change it
#endif
        const char* const requested = std::getenv("VELMORA_NATIVE_ISA");
        return choose_instruction_set(requested, supported_sets());
    }();
    return chosen;
}

}  // namespace velmora::native
