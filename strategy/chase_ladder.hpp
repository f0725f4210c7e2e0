// The chase ladder shared by the live run and the simulator: 36 rungs (steps 0 to 35) in
// seven groups by bet size, and what a win on each group credits, in base units, stake
// included. A miss moves one rung down; a miss on the last rung ends the chase.
#pragma once

#include <array>

namespace velmora {

struct RungGroup {
    int first_step;
    int last_step;
    int bet_size;  // numbers covered
    int multiple;  // base units credited on a win
};

inline constexpr std::array<RungGroup, 7> rung_groups = {{
    {0, 0, 18, 2},
    {1, 1, 12, 3},
    {2, 4, 6, 6},
    {5, 7, 4, 9},
    {8, 10, 3, 12},
    {11, 16, 2, 18},
    {17, 35, 1, 36},
}};

inline constexpr int chase_length = 36;

}  // namespace velmora
