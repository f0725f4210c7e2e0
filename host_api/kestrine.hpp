// The operations of the host's main module `Kestrine`, one typed call each. Results that
// the strategy only judges by truth come back as bool (the truth test is made at once).
#pragma once

#include "host_api/host_call.hpp"

#include <span>

namespace host_api::kestrine {

Owned max_bets(Borrowed module, Borrowed casino, Borrowed table);
// The amount is given as the code that rounds it, which runs once the operation is fetched.
Owned find_best_combination(Borrowed module, Borrowed casino, Borrowed table, Borrowed currency, const Argument& amount,
                            Borrowed version);
bool is_light(Borrowed module, Borrowed casino, Borrowed table);
void mute(Borrowed module, Borrowed casino, Borrowed table);
void speak_message(Borrowed module);
bool can_I_bet(Borrowed module, Borrowed casino, Borrowed table);
bool bet_time_closed(Borrowed module, Borrowed casino, Borrowed table);
// result_check(casino, table, 1): the winning pocket of the spin just played.
Owned result_check(Borrowed module, Borrowed casino, Borrowed table);

void click_at_base_unit(Borrowed module, Borrowed casino, Borrowed table, Borrowed currency, Borrowed chip_value,
                        Borrowed balance, Borrowed initial_balance, Borrowed version);
void click_on_first_half(Borrowed module, Borrowed casino, Borrowed table);
void click_on_second_half(Borrowed module, Borrowed casino, Borrowed table);
void click_on_twelve(Borrowed module, Borrowed casino, Borrowed table, Borrowed dozen);
void click_on_six(Borrowed module, Borrowed casino, Borrowed table, Borrowed six_line);
void click_on_square(Borrowed module, Borrowed casino, Borrowed table, Borrowed corner);
void click_on_triple(Borrowed module, Borrowed casino, Borrowed table, Borrowed street);
void click_on_cheval(Borrowed module, Borrowed casino, Borrowed table, Borrowed low, Borrowed high);
void click_on_number(Borrowed module, Borrowed casino, Borrowed table, Borrowed number);

Owned get_base_units(Borrowed module, Borrowed casino, Borrowed table, Borrowed currency);

Owned format_time(Borrowed module, const Argument& seconds);
void save_balance(Borrowed module, Borrowed values);
void save_data(Borrowed module, Borrowed row);
// send_email(casino, table, to_addr, result, currency, base_unit, initial_balance, balance,
//            goal, total_time, name, from_addr=from_addr)
void send_email(Borrowed module, std::span<PyObject* const, 11> arguments, Borrowed from_addr);
// send_special_email(to_addr, currency, balance, goal, from_addr=from_addr)
void send_special_email(Borrowed module, Borrowed to_addr, Borrowed currency, Borrowed balance, Borrowed goal,
                        Borrowed from_addr);

}  // namespace host_api::kestrine
