// Which of the generator's word kernels the native engine runs. The choice is made once per
// process from what the processor and the operating system support; VELMORA_NATIVE_ISA set
// to "scalar", "avx2" or "avx512" asks for one path, and a path the machine cannot run falls
// back to the scalar one. Every path gives the same numbers: the choice is only about speed.
#pragma once

namespace velmora::native {

enum class InstructionSet { scalar = 0, avx2 = 1, avx512 = 2 };

struct SupportedSets {
    bool avx2 = false;
    bool avx512 = false;
};

// What this build can run on this machine: a set counts only when its kernels are compiled
// in and the processor and the operating system both support it.
SupportedSets supported_sets() noexcept;

// The path for a request (the variable's value, or null when it is unset): the best
// supported one when nothing is asked, the one asked for when it is supported, else scalar.
InstructionSet choose_instruction_set(const char* requested, SupportedSets supported) noexcept;

// The process's choice, made at the first call.
InstructionSet chosen_instruction_set() noexcept;

}  // namespace velmora::native
