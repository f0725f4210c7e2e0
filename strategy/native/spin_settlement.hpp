// How a spin settles, chosen without a jump. The outcome of a spin is as good as random, so
// a conditional jump on it would be mispredicted about every fifth spin. And the step is the
// one value carried from spin to spin whatever the balance does, so the work from one step to
// the next bounds the whole loop: here it is one comparison and one conditional move.
// Compilers turn plain conditional expressions of this shape back into jumps, or into a mask
// chain one operation longer (subtract, shift, and), so on x86-64 with GCC or Clang the
// conditional moves are written out.
#pragma once

#include <cstdint>

namespace velmora::native {

struct Settlement {
    std::int64_t move;       // `win_move` after a win, else `miss_move`
    std::int64_t next_step;  // 0 after a win, else step + 1
};

// A spin at `step` wins when the number's last winning step is `step` or later.
inline Settlement settle(std::int64_t last_winning_step, std::int64_t step, std::int64_t win_move,
                         std::int64_t miss_move) noexcept
{
    Settlement settled{miss_move, step + 1};
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    // Early clobbers: the first move is written before the inputs are all read, so no input
    // may share a register with it (a zero `miss_move` and `zero` could otherwise).
    const std::int64_t zero = 0;
    __asm__("cmpq %[step], %[last]\n\t"
            "cmovgeq %[win_move], %[move]\n\t"
            "cmovgeq %[zero], %[next_step]"
            : [move] "+&r"(settled.move), [next_step] "+&r"(settled.next_step)
            : [step] "r"(step), [last] "r"(last_winning_step), [win_move] "r"(win_move), [zero] "r"(zero)
            : "cc");
#else
    // All ones after a miss.
    const std::int64_t lost = (last_winning_step - step) >> 63;
    settled.move = (win_move & ~lost) | (miss_move & lost);
    settled.next_step &= lost;
#endif
    return settled;
}

}  // namespace velmora::native
