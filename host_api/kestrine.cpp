#include "host_api/kestrine.hpp"

#include <array>

namespace host_api::kestrine {
namespace {

template <class... Args>
Owned kestrine(Borrowed module, const char* operation, const Args&... args)
{
    return call_host(module, "Kestrine", operation, args...);
}

// Calls `operation` with positional `arguments` and `from_addr` by keyword.
void send_mail(Borrowed module, const char* operation, std::span<PyObject* const> arguments, Borrowed from_addr)
{
    Owned function = pyext::getattr(pyext::global(module, "Kestrine"), operation);
    std::array<PyObject*, 16> vector{};
    std::size_t n = 0;
    for (PyObject* argument : arguments) {
        vector[n++] = argument;
    }
    vector[n] = from_addr.get();
    Owned kwnames = pyext::tuple_of(pyext::text("from_addr"));
    pyext::require(PyObject_Vectorcall(function.get(), vector.data(), arguments.size(), kwnames.get()));
}

}  // namespace

Owned max_bets(Borrowed module, Borrowed casino, Borrowed table) { return kestrine(module, "max_bets", casino, table); }

Owned find_best_combination(Borrowed module, Borrowed casino, Borrowed table, Borrowed currency, Borrowed amount,
                            Borrowed version)
{
    return kestrine(module, "find_best_combination", casino, table, currency, amount, version);
}

bool is_light(Borrowed module, Borrowed casino, Borrowed table)
{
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
    return kestrine(module, "result_check", casino, table, pyext::integer(1));
}

void click_at_base_unit(Borrowed module, Borrowed casino, Borrowed table, Borrowed currency, Borrowed chip_value,
                        Borrowed balance, Borrowed initial_balance, Borrowed version)
{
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

Owned format_time(Borrowed module, Borrowed seconds) { return kestrine(module, "format_time", seconds); }

void save_balance(Borrowed module, Borrowed values) { kestrine(module, "save_balance", values); }

void save_data(Borrowed module, Borrowed row) { kestrine(module, "save_data", row); }

void send_email(Borrowed module, std::span<PyObject* const, 11> arguments, Borrowed from_addr)
{
    send_mail(module, "send_email", arguments, from_addr);
}

void send_special_email(Borrowed module, Borrowed to_addr, Borrowed currency, Borrowed balance, Borrowed goal,
                        Borrowed from_addr)
{
    const std::array<PyObject*, 4> arguments{to_addr.get(), currency.get(), balance.get(), goal.get()};
    send_mail(module, "send_special_email", arguments, from_addr);
}

}  // namespace host_api::kestrine
