// The chase ladder: 36 rungs (steps 0 to 35) in seven groups by bet, what each group's bet
// covers and clicks, and what a win on it credits, in base units, stake included. A miss
// moves one rung down; a miss on the last rung ends the chase. The stake ladder's clicks,
// the live run's settlement, the simulator, the native plan and the sandbox's solve over cents
// all read this one table.
#pragma once

#include <array>
#include <cstddef>

namespace velmora {

// The bet of a rung, and with it the host's click call and how its spot follows from the
// lucky number n (see the stake ladder): the half holding n, dozen (n - 1) // 12 + 1,
// six-line 2 * ceil(n / 6) - 1, the square of n, street (n - 1) // 3 + 1, the cheval of n
// and its column neighbour, n straight up.
enum class Bet { half, dozen, six_line, square, street, cheval, straight_up };

struct RungGroup {
    int first_step;
    int last_step;
    int bet_size;  // numbers covered
    int multiple;  // base units credited on a win
    Bet bet;
};

inline constexpr std::array<RungGroup, 7> rung_groups = {{
    {0, 0, 18, 2, Bet::half},
    {1, 1, 12, 3, Bet::dozen},
    {2, 4, 6, 6, Bet::six_line},
    {5, 7, 4, 9, Bet::square},
    {8, 10, 3, 12, Bet::street},
    {11, 16, 2, 18, Bet::cheval},
    {17, 35, 1, 36, Bet::straight_up},
}};

inline constexpr int chase_length = 36;

// The last step at which `number` wins, -1 for none, in the chase's own numbering: a rung
// covers 1 up to its bet size. Each bet narrows the last one (checked below), so a number wins
// on every step up to that one and on none after it.
constexpr int last_winning_step(int number)
{
    int last = -1;
    for (const RungGroup& group : rung_groups) {
        if (number >= 1 && number <= group.bet_size) {
            last = group.last_step;
        }
    }
    return last;
}

namespace ladder_checks {

// The groups follow one another from step 0 to the last step, each at least one step long.
constexpr bool steps_are_contiguous()
{
    int next = 0;
    for (const RungGroup& group : rung_groups) {
        if (group.first_step != next || group.last_step < group.first_step) {
            return false;
        }
        next = group.last_step + 1;
    }
    return next == chase_length;
}

// Each bet narrows the last one and pays 36 units for the whole wheel but zero, and a win
// on a group's last step still pays back every stake placed since the last win.
constexpr bool every_win_pays_back_the_chase()
{
    int previous_size = 37;
    for (const RungGroup& group : rung_groups) {
        if (group.bet_size >= previous_size || group.bet_size * group.multiple != 36 ||
            group.multiple < group.last_step + 1) {
            return false;
        }
        previous_size = group.bet_size;
    }
    return true;
}

static_assert(steps_are_contiguous());
static_assert(every_win_pays_back_the_chase());
// The halves test the lucky number before any step is looked at: that test comes first.
static_assert(rung_groups[0].bet == Bet::half);

}  // namespace ladder_checks

}  // namespace velmora
