/*
 * climb_horizon works out r_s for each step, tries a grid of theta against the header's bound, and
 * turns the least climb into an index from the start, capped at last.
 */
#include "cent_balances/climb_horizon.hpp"

#include <algorithm>
#include <cmath>

namespace velmora::exact {
namespace {

constexpr int thetas = 64;  // tried, spread evenly in log between these, per largest rise
constexpr double fewest_theta = 1e-4;
constexpr double most_theta = 50.0;

}  // namespace

std::int32_t climb_horizon(const Chase& chase)
{
    const double unit = 100.0 * chase.amounts.base_unit;
    const double handed_back = chase.half_back ? std::ceil(100.0 * chase.half_back->amount) + 1.0 : 0.0;
    std::array<double, steps> rise{};
    for (int step = 0; step < steps; ++step) {
        const auto credit = static_cast<double>(chase.ladder.credit[chase.ladder.slot[step]]);
        // r_s in cents: with a unit of 5 cents and credit 3 at step 1, the rise is ceil(15) - 2 *
        // floor(5) = 5.
        rise[step] = std::ceil(unit * credit) - (step + 1) * std::floor(unit) + handed_back;
    }
    const double largest = std::max(*std::max_element(rise.begin(), rise.end()), 1.0);
    double climb = INFINITY;
    for (int at = 0; at < thetas; ++at) {
        // Theta runs from 1e-4 to 50 divided by the largest rise, so theta * r_s for the step that
        // rises most spans that range.
        const double theta =
            fewest_theta * std::pow(most_theta / fewest_theta, static_cast<double>(at) / (thetas - 1)) / largest;
        double growth = 0.0;
        for (int step = 0; step < steps; ++step) {
            growth += chase.ladder.win_at[step] * std::exp(theta * rise[step]);
        }
        if (growth < 1.0) {
            // All the cycles above the horizon together: no more than the sweeps leave at one node.
            climb = std::min(climb, (-std::log(negligible) - std::log1p(-growth)) / theta);
        }
    }
    const Lattice& lattice = chase.lattice;
    const double indices = std::floor(climb / static_cast<double>(lattice.stride));
    // Where no theta gave M < 1, the climb stays infinite and this returns last.
    if (!(indices < static_cast<double>(lattice.last - lattice.start))) {
        return lattice.last;
    }
    return lattice.start + static_cast<std::int32_t>(indices);
}

}  // namespace velmora::exact
