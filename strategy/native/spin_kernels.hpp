// The generator's work behind the spins, in the form each instruction set does it fastest.
//
// A spin is `_randbelow(37)`: the top 6 bits of one tempered output, drawn again while they
// are 37 or more. The kernels work on the raw state words of MersenneTwister:
// - `twist` refills all 624 words, as MersenneTwister::twist does;
// - `keep_spins` tempers the words from `first` to the end and writes, in order, the top 6
//   bits of every output below 37: the spins those words give. It returns their count and
//   may write up to 16 bytes past the last one kept (spin buffers have that room).
// Only the top 6 bits are needed, and the last tempering step (y ^= y >> 18) leaves them as
// they are, so the kernels skip it.
//
// Raw pointers on purpose: the vector kernels are compiled for wider instructions than the
// rest of the module and must share no inline code with it.
#pragma once

#include "strategy/native/instruction_set.hpp"
#include "strategy/native/isa_target.hpp"

#include <cstdint>

namespace velmora::native {

// The wheel's pockets, 0 to 36: `random.choice(range(37))`.
inline constexpr std::uint32_t pocket_count = 37;

inline constexpr int spin_buffer_slack = 16;

struct SpinKernels {
    void (*twist)(std::uint32_t* words) noexcept;
    int (*keep_spins)(const std::uint32_t* words, int first, std::uint8_t* spins) noexcept;
};

// The kernels of `set`; the scalar ones for a set this build has no kernels for. The caller
// makes sure the machine supports the set (chosen_instruction_set does).
const SpinKernels& spin_kernels(InstructionSet set) noexcept;

// The kernels of the process's chosen instruction set.
const SpinKernels& chosen_spin_kernels() noexcept;

// The kernels of each set, defined in their own files.
extern const SpinKernels scalar_spin_kernels;
#if defined(VELMORA_X86_KERNELS)
extern const SpinKernels avx2_spin_kernels;
extern const SpinKernels avx512_spin_kernels;
#endif

}  // namespace velmora::native
