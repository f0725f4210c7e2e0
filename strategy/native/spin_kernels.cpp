/*
 * Picks the kernels for an instruction set, falling back to the scalar ones where this build has
 * none.
 */
#include "strategy/native/spin_kernels.hpp"

namespace velmora::native {

const SpinKernels& spin_kernels(InstructionSet set) noexcept
{
#if defined(VELMORA_X86_KERNELS)
    switch (set) {
    case InstructionSet::avx512:
        return avx512_spin_kernels;
    case InstructionSet::avx2:
        return avx2_spin_kernels;
    case InstructionSet::scalar:
        break;
    }
#else
    (void)set;
#endif
    return scalar_spin_kernels;
}

const SpinKernels& chosen_spin_kernels() noexcept
{
    // A function-local static, so the set is chosen once per process.
    static const SpinKernels* const chosen = &spin_kernels(chosen_instruction_set());
    return *chosen;
}

}  // namespace velmora::native
