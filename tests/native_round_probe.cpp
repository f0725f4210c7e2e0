// Test harness only: the native round(x, 2) that the strategy module's engine and the sandbox's
// solve over cents share, compiled on its own so that the tests can hold it against Python's
// `round` value by value. The module namespace offers no way in, and must not.
#include "chase_rules/exact_round.hpp"

extern "C"
#if defined(_WIN32)
    __declspec(dllexport)
#endif
    void velmora_round_two_decimals(const double* values, double* rounded, unsigned char* answered, long count)
{
    for (long i = 0; i < count; ++i) {
        const auto result = velmora::round_two_decimals(values[i]);
        answered[i] = result ? 1 : 0;
        rounded[i] = result ? *result : 0.0;
    }
}
