// `round(x, 2)` on a float, natively and bit for bit. Python rounds the exact binary value of
// x to two decimals, ties to even, and returns the double nearest to that decimal; the sign
// follows x (so -0.001 gives -0.0). Here, for |x| < 4.5e13:
//
//   p = |x| * 100 is the product rounded once. Below 2**52 half-integers are doubles, and
//   rounding is monotone, so the exact product and p round to the same integer except when
//   p lands exactly on a half-integer. Then the exact error of the product, which a fused
//   multiply-add gives (|x|*100 - p, exact), tells on which side of the tie the exact
//   product lies; an error of zero is a true tie and goes to the even neighbour.
//
// The integer r so found is the number of hundredths; r / 100.0 is correctly rounded by
// IEEE division, which is the double nearest to r/100, the value Python returns.
// (Multiplying by 100 and rounding naively is wrong: 2.675 is 2.67499999999999982..., and
// 2.675 * 100 rounds up to exactly 267.5.)
//
// Outside that range, and for infinities and NaN, the functions decline: the caller uses
// Python's own `round`. Nothing here may be compiled with contraction into fused
// multiply-adds or with fast-math: the products must be the plain IEEE ones.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

namespace velmora {

inline constexpr double exact_round_limit = 4.5e13;

// Rounds a non-negative double below 2**52 to the nearest integer, ties to even, under the
// default rounding mode: adding 2**52 leaves no fraction bits, so the addition itself rounds.
inline double nearest_integer_ties_even(double p) noexcept
{
    constexpr double two_52 = 4503599627370496.0;
    return (p + two_52) - two_52;
}

// The count of hundredths that round(x, 2) keeps, with the sign of x; false when x is out of
// the exact range (then nothing is written).
inline bool round_to_hundredths(double x, std::int64_t& hundredths) noexcept
{
    const double magnitude = std::fabs(x);
    if (!(magnitude < exact_round_limit)) {
        return false;
    }
    const double p = magnitude * 100.0;
    double r = nearest_integer_ties_even(p);
    const double distance = r - p;
    if (distance == 0.5 || distance == -0.5) {
        const double error = std::fma(magnitude, 100.0, -p);
        if (distance == 0.5 && error < 0.0) {
            r -= 1.0;
        } else if (distance == -0.5 && error > 0.0) {
            r += 1.0;
        }
    }
    const auto count = static_cast<std::int64_t>(r);
    hundredths = std::signbit(x) ? -count : count;
    return true;
}

// round(x, 2) itself, or nothing when Python's `round` has to answer.
inline std::optional<double> round_two_decimals(double x) noexcept
{
    const double magnitude = std::fabs(x);
    std::int64_t hundredths = 0;
    if (!round_to_hundredths(magnitude, hundredths)) {
        return std::nullopt;
    }
    return std::copysign(static_cast<double>(hundredths), x) / 100.0;
}

// The double a balance of `hundredths` hundredths is, after a round(x, 2): exact division
// by 100, correctly rounded.
inline double from_hundredths(std::int64_t hundredths) noexcept { return static_cast<double>(hundredths) / 100.0; }

}  // namespace velmora
