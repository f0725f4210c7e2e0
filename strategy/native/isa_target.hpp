// Compiling SIMD kernels beside the portable code. On x86-64 with GCC or Clang each kernel
// function carries a target attribute, so only it may use the wider instructions and nothing
// it shares with the rest of the module (an inline function of a header) is compiled for them;
// MSVC accepts the intrinsics without one. Other compilers and processors build the scalar
// path alone.
#pragma once

#if defined(__x86_64__) || defined(_M_X64)
#if defined(__GNUC__) || defined(__clang__)
#define VELMORA_X86_KERNELS 1
#define VELMORA_TARGET(features) __attribute__((target(features)))
#elif defined(_MSC_VER)
#define VELMORA_X86_KERNELS 1
#define VELMORA_TARGET(features)
#endif
#endif
