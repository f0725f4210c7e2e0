/*
 * Each operation of the host module named Kestrine is forwarded through call_host, which looks up
 * the module and the operation afresh at every call. Results the strategy only tests for truth
 * become bool at once; the rest return the host's object or drop it. Arguments go in the host's
 * positional order, and from_addr is the only keyword.
 */
#include "host_api/kestrine.hpp"

#include <utility>

namespace host_api::kestrine {
namespace {

// Fixes the host module's name, so each wrapper below names only its operation; the arguments are
// forwarded unchanged and in their given order.
template <class... Args>
Owned kestrine(Borrowed module, const char* operation, Args&&... args)
{
    return call_host(module, "Kestrine", operation, std::forward<Args>(args)...);
}

}  // namespace

Owned max_bets(Borrowed module, Borrowed casino, Borrowed table) { return kestrine(module, "max_bets", casino, table); }

Owned find_best_combination(Borrowed module, Borrowed casino, Borrowed table, Borrowed currency, const Argument& amount,
                            Borrowed version)
{
    // amount is an Argument, so any rounding code it holds is run by the call itself, after the
    // name Kestrine and the attribute are looked up. This keeps Python's order of evaluation.
    return kestrine(module, "find_best_combination", casino, table, currency, amount, version);
}

bool is_light(Borrowed module, Borrowed casino, Borrowed table)
{
    // Only the truth of the host's result is kept; the returned object is released once it has
    // been tested.
    return pyext::truth(kestrine(module, "is_light", casino, table));
}

void mute(Borrowed module, Borrowed casino, Borrowed table) { kestrine(module, "mute", casino, table); }

void speak_message(Borrowed module) { kestrine(module, "speak_message"); }

bool can_I_bet(Borrowed module, Borrowed casino, Borrowed table)
{
    return pyext::truth(kestrine(module, "can_I_bet", casino, table));
}

bool bet_time_closed(Borrowed module, Borrowed casino, Borrowed table)
{
    return pyext::truth(kestrine(module, "bet_time_closed", casino, table));
}

Owned result_check(Borrowed module, Borrowed casino, Borrowed table)
{
    // The constant 1 always goes as the third host argument, after casino and table.
    return kestrine(module, "result_check", casino, table, pyext::integer(1));
}

void click_at_base_unit(Borrowed module, Borrowed casino, Borrowed table, Borrowed currency, Borrowed chip_value,
                        Borrowed balance, Borrowed initial_balance, Borrowed version)
{
    // The host's result is discarded here, as in every click wrapper, so only a host exception
    // reaches the caller.
    kestrine(module, "click_at_base_unit", casino, table, currency, chip_value, balance, initial_balance, version);
}

void click_on_first_half(Borrowed module, Borrowed casino, Borrowed table)
{
    kestrine(module, "click_on_first_half", casino, table);
}

void click_on_second_half(Borrowed module, Borrowed casino, Borrowed table)
{
    kestrine(module, "click_on_second_half", casino, table);
}

void click_on_twelve(Borrowed module, Borrowed casino, Borrowed table, Borrowed dozen)
{
    kestrine(module, "click_on_twelve", casino, table, dozen);
}

void click_on_six(Borrowed module, Borrowed casino, Borrowed table, Borrowed six_line)
{
    kestrine(module, "click_on_six", casino, table, six_line);
}

void click_on_square(Borrowed module, Borrowed casino, Borrowed table, Borrowed corner)
{
    kestrine(module, "click_on_square", casino, table, corner);
}

void click_on_triple(Borrowed module, Borrowed casino, Borrowed table, Borrowed street)
{
    kestrine(module, "click_on_triple", casino, table, street);
}

void click_on_cheval(Borrowed module, Borrowed casino, Borrowed table, Borrowed low, Borrowed high)
{
    kestrine(module, "click_on_cheval", casino, table, low, high);
}

void click_on_number(Borrowed module, Borrowed casino, Borrowed table, Borrowed number)
{
    kestrine(module, "click_on_number", casino, table, number);
}

Owned get_base_units(Borrowed module, Borrowed casino, Borrowed table, Borrowed currency)
{
    return kestrine(module, "get_base_units", casino, table, currency);
}

// seconds may also carry code, and it runs only when the call reaches that argument.
Owned format_time(Borrowed module, const Argument& seconds) { return kestrine(module, "format_time", seconds); }

void save_balance(Borrowed module, Borrowed values) { kestrine(module, "save_balance", values); }

void save_data(Borrowed module, Borrowed row) { kestrine(module, "save_data", row); }

void send_email(Borrowed module, std::span<PyObject* const, 11> a, Borrowed from_addr)
{
    // The eleven span elements are passed positionally in span order, and from_addr follows as a
    // keyword. The span's fixed extent of 11 guarantees that indices 0 to 10 exist.
    call_host_with_keyword(module, "Kestrine", "send_email", "from_addr", from_addr, a[0], a[1], a[2], a[3], a[4], a[5],
                           a[6], a[7], a[8], a[9], a[10]);
}

void send_special_email(Borrowed module, Borrowed to_addr, Borrowed currency, Borrowed balance, Borrowed goal,
                        Borrowed from_addr)
{
    // Uses the same keyword scheme as send_email, with four positional arguments before from_addr.
    call_host_with_keyword(module, "Kestrine", "send_special_email", "from_addr", from_addr, to_addr, currency, balance,
                           goal);
}

}  // namespace host_api::kestrine
