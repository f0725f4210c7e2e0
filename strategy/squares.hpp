// The squares (corners) the ladder bets on: for each, the lucky numbers that take it and the
// numbers it covers. The stake ladder clicks a square by its lowest number; the bet cover
// lookup returns the numbers covered, in the order given here.
#pragma once

#include <array>

namespace velmora {

struct Square {
    std::array<int, 4> members;  // the lucky numbers that take this square; 0 ends a short row
    std::array<int, 4> covered;  // the lowest number first: the host names the square by it

    constexpr int lowest() const { return covered[0]; }
};

// Rows of the layout in pairs. Columns 1 and 2 take the square of their own two columns,
// column 3 the square of columns 2 and 3; those last ones are listed column by column.
inline constexpr std::array<Square, 12> squares = {{
    {{1, 2, 4, 5}, {1, 2, 4, 5}},
    {{7, 8, 10, 11}, {7, 8, 10, 11}},
    {{13, 14, 16, 17}, {13, 14, 16, 17}},
    {{19, 20, 22, 23}, {19, 20, 22, 23}},
    {{25, 26, 28, 29}, {25, 26, 28, 29}},
    {{31, 32, 34, 35}, {31, 32, 34, 35}},
    {{3, 6, 0, 0}, {2, 3, 5, 6}},
    {{9, 12, 0, 0}, {8, 9, 11, 12}},
    {{15, 18, 0, 0}, {14, 17, 15, 18}},
    {{21, 24, 0, 0}, {20, 23, 21, 24}},
    {{27, 30, 0, 0}, {26, 29, 27, 30}},
    {{33, 36, 0, 0}, {32, 35, 33, 36}},
}};

namespace square_checks {

constexpr bool holds(const std::array<int, 4>& numbers, int number)
{
    for (int n : numbers) {
        if (n == number) {
            return true;
        }
    }
    return false;
}

// The square named q covers q, q + 1, q + 3 and q + 4, and holds every lucky number that takes it.
constexpr bool squares_are_named_by_their_lowest_number()
{
    for (const Square& square : squares) {
        const int q = square.lowest();
        for (int offset : {0, 1, 3, 4}) {
            if (!holds(square.covered, q + offset)) {
                return false;
            }
        }
        for (int member : square.members) {
            if (member != 0 && !holds(square.covered, member)) {
                return false;
            }
        }
    }
    return true;
}

static_assert(squares_are_named_by_their_lowest_number());

}  // namespace square_checks

}  // namespace velmora
