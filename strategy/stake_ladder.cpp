// The stake ladder, on Python objects.
//
//     def place_ladder_bet(step, number, unit_counts_dict, balance, base_unit,
//                          casino, table, currency, initial_balance, version):
//         if number in range(1, 19) and step == 0: spot = click_on_first_half()
//         if number in range(19, 37) and step == 0: spot = click_on_second_half()
//         if step == 1: spot = click_on_twelve((number - 1) // 12 + 1)
//         if step in (2, 3, 4): spot = click_on_six(math.ceil(number / 6) + number // 6 - (number % 6 == 0))
//         if step in (5, 6, 7): spot = click_on_square(<corner of number>)   # none outside the corners
//         if step in (8, 9, 10): spot = click_on_triple((number - 1) // 3 + 1)
//         if step in (11, ..., 16):
//             a = number - 1 if number % 3 == 0 else number
//             spot = click_on_cheval(a, a + 1)
//         if step in range(17, 36): spot = click_on_number(number)
//         if <a spot was chosen>:
//             for base_unit_0, count in unit_counts_dict.items():
//                 Kestrine.click_at_base_unit(casino, table, currency, base_unit_0, balance,
//                                             initial_balance, version)
//                 for click in range(count):
//                     Kestrine.<spot>(casino, table, *<spot arguments>)
//                     time.sleep(0.01)
//             balance -= base_unit
//             balance = round(balance, 2)
//         return balance

#include "strategy/stake_ladder.hpp"

#include "chase_rules/chase_ladder.hpp"
#include "host_api/kestrine.hpp"
#include "pyext/loading.hpp"
#include "pyext/ops.hpp"
#include "strategy/bet_cover.hpp"
#include "strategy/builtins.hpp"

#include <utility>

namespace velmora {
namespace {

using pyext::Borrowed;
using pyext::Owned;
namespace kestrine = host_api::kestrine;

enum class SpotKind { none, first_half, second_half, dozen, six_line, square, street, cheval, straight_up };

struct Spot {
    SpotKind kind = SpotKind::none;
    Owned first;   // the spot's index or lower number, where it has one
    Owned second;  // the upper number of a cheval
};

bool in_range(Borrowed number, long start, long stop)
{
    const Owned numbers = pyext::call(builtin(Builtin::range), pyext::integer(start), pyext::integer(stop));
    return pyext::contains(numbers, number);
}

// (number - 1) // size + 1: the index of the dozen or street that holds the number.
Owned index_of(Borrowed number, long size)
{
    const Owned one = pyext::integer(1);
    return pyext::add(pyext::floordiv(pyext::sub(number, one), pyext::integer(size)), one);
}

// math.ceil(number / 6) + number // 6 - (number % 6 == 0): 2 * ceil(number / 6) - 1, so
// the six-line of streets k and k + 1 is named k.
Owned six_line_of(Borrowed module, Borrowed number)
{
    const Owned six = pyext::integer(6);
    const Owned rounded_up =
        pyext::call_method(pyext::global(module, "math"), "ceil", [&] { return pyext::truediv(number, six); });
    const Owned sum = pyext::add(rounded_up, pyext::floordiv(number, six));
    return pyext::sub(sum, pyext::eq_value(pyext::mod(number, six), pyext::integer(0)));
}

Owned corner_of(Borrowed number)
{
    const Square* const square = square_taking(number);
    return square != nullptr ? pyext::integer(square->lowest()) : Owned();
}

Spot spot_of(Borrowed module, Bet bet, Borrowed number)
{
    switch (bet) {
    case Bet::half:
        break;  // chosen before the step is looked at
    case Bet::dozen:
        return {SpotKind::dozen, index_of(number, 12), Owned()};
    case Bet::six_line:
        return {SpotKind::six_line, six_line_of(module, number), Owned()};
    case Bet::square:
        if (Owned corner = corner_of(number)) {
            return {SpotKind::square, std::move(corner), Owned()};
        }
        break;
    case Bet::street:
        return {SpotKind::street, index_of(number, 3), Owned()};
    case Bet::cheval: {
        const bool third_column = pyext::eq(pyext::mod(number, pyext::integer(3)), pyext::integer(0));
        Owned low = third_column ? pyext::sub(number, pyext::integer(1)) : Owned::from_borrowed(number);
        Owned high = pyext::add(low, pyext::integer(1));
        return {SpotKind::cheval, std::move(low), std::move(high)};
    }
    case Bet::straight_up:
        return {SpotKind::straight_up, Owned::from_borrowed(number), Owned()};
    }
    return Spot();
}

// As a run of separate `if`s: the halves test the number on every bet, then the step, and
// only the rung of the current step works out its spot. The rungs exclude each other.
Spot choose_spot(Borrowed module, int step, Borrowed number)
{
    for (const RungGroup& rung : rung_groups) {
        Spot spot;
        if (rung.bet == Bet::half) {
            const bool first_half = in_range(number, 1, 19);
            const bool second_half = in_range(number, 19, 37);
            if (first_half) {
                spot.kind = SpotKind::first_half;
            }
            if (second_half) {
                spot.kind = SpotKind::second_half;
            }
        }
        if (step >= rung.first_step && step <= rung.last_step) {
            return rung.bet == Bet::half ? std::move(spot) : spot_of(module, rung.bet, number);
        }
    }
    return Spot();
}

void click_spot(Borrowed module, const Spot& spot, Borrowed casino, Borrowed table)
{
    switch (spot.kind) {
    case SpotKind::first_half:
        kestrine::click_on_first_half(module, casino, table);
        break;
    case SpotKind::second_half:
        kestrine::click_on_second_half(module, casino, table);
        break;
    case SpotKind::dozen:
        kestrine::click_on_twelve(module, casino, table, spot.first);
        break;
    case SpotKind::six_line:
        kestrine::click_on_six(module, casino, table, spot.first);
        break;
    case SpotKind::square:
        kestrine::click_on_square(module, casino, table, spot.first);
        break;
    case SpotKind::street:
        kestrine::click_on_triple(module, casino, table, spot.first);
        break;
    case SpotKind::cheval:
        kestrine::click_on_cheval(module, casino, table, spot.first, spot.second);
        break;
    case SpotKind::straight_up:
        kestrine::click_on_number(module, casino, table, spot.first);
        break;
    case SpotKind::none:
        break;
    }
}

void pause_after_click(Borrowed module)
{
    pyext::call_method(pyext::global(module, "time"), "sleep", pyext::floating(0.01));
}

}  // namespace

Owned place_ladder_bet(Borrowed module, pyext::LoopTurns& turns, int step, Borrowed number, Borrowed unit_counts_dict,
                       Borrowed balance, Borrowed base_unit, Borrowed casino, Borrowed table, Borrowed currency,
                       Borrowed initial_balance, Borrowed version)
{
    const Spot spot = choose_spot(module, step, number);
    if (spot.kind == SpotKind::none) {
        return Owned::from_borrowed(balance);
    }

    const Owned items = pyext::call_method(unit_counts_dict, "items");
    const Owned plan = pyext::iterate(items);
    while (const Owned item = pyext::next_item(plan)) {
        turns.take();
        const auto [chip_value, count] = pyext::unpack_pair(item);
        kestrine::click_at_base_unit(module, casino, table, currency, chip_value, balance, initial_balance, version);
        const Owned clicks = pyext::iterate(pyext::call(builtin(Builtin::range), count));
        while (pyext::next_item(clicks)) {
            turns.take();
            click_spot(module, spot, casino, table);
            pause_after_click(module);
        }
    }

    // The stake is the base unit as passed, whatever the chips add up to.
    return round2(pyext::isub(balance, base_unit));
}

}  // namespace velmora
