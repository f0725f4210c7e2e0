// Velmora_Strategy: the live chase at the host's table, on Python objects.
//
//     def Velmora_Strategy(casino, table, currency, base_unit, initial_balance, goal, max_loss,
//                          number, to_addr, version, liveStats):
//         <number must be an int from 1 to 36>
//         def where_is_it(number, domain): ...
//         start_time = time.time()
//         initial_balance = round(initial_balance, 2)
//         balance = round(initial_balance, 2)
//         max_loss = round(max_loss, 2)
//         goal = round(goal, 2)
//         step, spin, spins, balances = 0, 1, [], []
//         max_straight_up = Kestrine.max_bets(casino, table)[0]
//         bet_amount = round(base_unit, 2)
//         unit_counts_dict = Kestrine.find_best_combination(casino, table, currency,
//                                                           round(bet_amount, 2), version)
//         mute_called = message_told = False
//         while Kestrine.is_light(casino, table):
//             if not mute_called: Kestrine.mute(casino, table); mute_called = True
//             if not message_told:
//                 Kestrine.speak_message(); time.sleep(7); Kestrine.speak_message()
//                 message_told = True
//         if liveStats:
//             stats_graph = Stavorn.LiveGraph("Live Stats", "Velmora", "assets/Kestrine_logo.ico",
//                                             initial_balance)
//             stats_graph.update_graph("Velmora", [0], [initial_balance], 0); stats_graph.keep_alive()
//         while (balance - bet_amount >= initial_balance - max_loss and balance < initial_balance + goal
//                and bet_amount <= max_straight_up):
//             if Kestrine.can_I_bet(casino, table):
//                 spins.append(spin - 1); balances.append(balance)
//                 if liveStats:
//                     stats_graph.update_graph("Velmora", spins, balances, round(bet_amount, 2))
//                     stats_graph.keep_alive()
//                 balance = place_ladder_bet(step, number, unit_counts_dict, balance, base_unit, ...)
//             if not Kestrine.bet_time_closed(casino, table):
//                 continue
//             if Kestrine.can_I_bet(casino, table):
//                 spin += 1
//                 result = Kestrine.result_check(casino, table, 1)
//                 if result in where_is_it(number, 18) and step == 0: balance = round(balance + 2 * base_unit, 2)
//                 elif ...  # 12: step 1, 6: steps 2-4, 4: 5-7, 3: 8-10, 2: 11-16, then
//                 elif result == number and step in range(17, 36): ... 36 * base_unit; step = 0
//                 else:
//                     if table == "French Roulette Gold" and result == 0 and step == 0:
//                         balance = balance + round(0.5 * base_unit, 2)
//                     step += 1
//             if step == 36:
//                 break
//         spins.append(spin - 1); balances.append(balance)
//         if liveStats: stats_graph.update_graph("Velmora", spins, balances, 0); stats_graph.keep_alive()
//         result = "Won" / "Lost" / "Tied" / "Table Limit"
//         total_time = Kestrine.format_time(int(time.time() - start_time))
//         formatted_date = datetime.now().date().strftime("%d/%m/%Y")
//         Kestrine.save_balance(spins); Kestrine.save_balance(balances)
//         Kestrine.save_data([formatted_date, casino, "Velmora", base_unit, initial_balance, goal,
//                             balance, result, total_time])
//         if step != 36: Kestrine.send_email(casino, table, to_addr, result, currency, base_unit,
//                                            initial_balance, balance, goal, total_time, "Velmora",
//                                            from_addr=SUPPORT_MAILBOX)
//         else: Kestrine.send_special_email(to_addr, currency, balance, goal, from_addr=SUPPORT_MAILBOX)
//         if liveStats: stats_graph.run()

#include "chase_rules/chase_ladder.hpp"
#include "host_api/kestrine.hpp"
#include "host_api/stavorn.hpp"
#include "pyext/function.hpp"
#include "pyext/loading.hpp"
#include "pyext/ops.hpp"
#include "pyext/turns.hpp"
#include "strategy/bet_cover.hpp"
#include "strategy/builtins.hpp"
#include "strategy/lucky_number.hpp"
#include "strategy/public_functions.hpp"
#include "strategy/stake_ladder.hpp"
#include "strategy/support_mailbox.hpp"

#include <array>

namespace velmora {
namespace {

using pyext::Borrowed;
using pyext::Owned;
namespace kestrine = host_api::kestrine;
namespace stavorn = host_api::stavorn;

constexpr const char* strategy_name = "Velmora";

Owned now(Borrowed module) { return pyext::call_method(pyext::global(module, "time"), "time"); }

// The graph exists only when `liveStats` was true at set-up; a later true `liveStats`
// meets the name unbound, as a Python local would.
Borrowed graph(const Owned& stats_graph)
{
    if (!stats_graph) {
        pyext::raise(PyExc_UnboundLocalError,
                     "cannot access local variable 'stats_graph' where it is not associated with a value");
    }
    return stats_graph;
}

// `stats_graph.update_graph("Velmora", spins, balances, stake)` then `stats_graph.keep_alive()`:
// the name is read first, so an unbound one fails before the stake is computed.
void show(const Owned& stats_graph, Borrowed spins, Borrowed balances, const host_api::Argument& stake)
{
    const Borrowed window = graph(stats_graph);
    stavorn::update_graph(window, pyext::text(strategy_name), spins, balances, stake);
    stavorn::keep_alive(window);
}

// The run's state; every amount is the Python object the run computed.
struct Run {
    Run(Borrowed module, Borrowed casino, Borrowed table, Borrowed base_unit, Borrowed number)
        : module(module), casino(casino), table(table), base_unit(base_unit), number(number)
    {}

    Borrowed module;
    Borrowed casino;
    Borrowed table;
    Borrowed base_unit;
    Borrowed number;

    Owned initial_balance;
    Owned balance;
    Owned max_loss;
    Owned goal;
    int step = 0;
    long spin = 1;
    Owned spins;
    Owned balances;
    Owned max_straight_up;
    Owned bet_amount;
    Owned unit_counts_dict;
    Owned stats_graph;
    // Host operations that are C callables never give the interpreter a chance to handle
    // signals or switch threads, so every turn of the run's loops does both.
    pyext::LoopTurns turns;

    void light_wait();
    bool may_bet() const;
    void settle(Borrowed result);
    const char* verdict() const;
};

void Run::light_wait()
{
    bool mute_called = false;
    bool message_told = false;
    while (kestrine::is_light(module, casino, table)) {
        turns.take();
        if (!mute_called) {
            kestrine::mute(module, casino, table);
            mute_called = true;
        }
        if (!message_told) {
            kestrine::speak_message(module);
            pyext::call_method(pyext::global(module, "time"), "sleep", pyext::integer(7));
            kestrine::speak_message(module);
            message_told = true;
        }
    }
}

bool Run::may_bet() const
{
    const Owned after_stake = pyext::sub(balance, bet_amount);
    const Owned floor = pyext::sub(initial_balance, max_loss);
    return pyext::ge(after_stake, floor) && pyext::lt(balance, pyext::add(initial_balance, goal)) &&
           pyext::le(bet_amount, max_straight_up);
}

// Every group up to the winning one has its covered set computed and the result tested
// against it before its steps are looked at.
void Run::settle(Borrowed result)
{
    for (const RungGroup& group : rung_groups) {
        bool covered = false;
        if (group.bet_size == 1) {
            covered = pyext::eq(result, number);
        } else {
            const Owned numbers = where_is_it(number, pyext::integer(group.bet_size));
            covered = pyext::contains(numbers, result);
        }
        if (covered && step >= group.first_step && step <= group.last_step) {
            balance = round2(pyext::add(balance, pyext::mul(pyext::integer(group.multiple), base_unit)));
            step = 0;
            return;
        }
    }
    if (pyext::eq(table, pyext::text("French Roulette Gold")) && pyext::eq(result, pyext::integer(0)) && step == 0) {
        // The half unit given back for a zero is itself rounded, the sum is not.
        balance = pyext::add(balance, round2(pyext::mul(pyext::floating(0.5), base_unit)));
    }
    ++step;
}

const char* Run::verdict() const
{
    if (pyext::ge(balance, pyext::add(initial_balance, goal))) {
        return "Won";
    }
    // The left side first, as Python evaluates it (argument order would leave it open).
    const Owned after_stake = pyext::sub(balance, bet_amount);
    const Owned floor = pyext::sub(initial_balance, max_loss);
    const bool limit_broken = pyext::lt(after_stake, floor) && pyext::ne(balance, initial_balance);
    if (limit_broken || step == chase_length) {
        return "Lost";
    }
    if (pyext::eq(balance, initial_balance)) {
        return "Tied";
    }
    return "Table Limit";
}

Owned strategy_impl(Borrowed module, Borrowed casino, Borrowed table, Borrowed currency, Borrowed base_unit,
                    Borrowed initial_balance, Borrowed goal, Borrowed max_loss, Borrowed number, Borrowed to_addr,
                    Borrowed version, Borrowed liveStats)
{
    require_lucky_number(number);

    // The run's own lookup object; the settlement below calls the same lookup directly.
    const Owned lookup = pyext::make_function(where_is_it_signature, module, pyext::text(strategy_name));

    Run run(module, casino, table, base_unit, number);
    const Owned start_time = now(module);
    run.initial_balance = round2(initial_balance);
    run.balance = round2(run.initial_balance);
    run.max_loss = round2(max_loss);
    run.goal = round2(goal);
    run.spins = pyext::new_list();
    run.balances = pyext::new_list();
    run.max_straight_up = pyext::getitem(kestrine::max_bets(module, casino, table), pyext::integer(0));
    run.bet_amount = round2(base_unit);
    run.unit_counts_dict = kestrine::find_best_combination(
        module, casino, table, currency, [&] { return round2(run.bet_amount); }, version);

    run.light_wait();

    if (pyext::truth(liveStats)) {
        run.stats_graph = stavorn::live_graph(module, pyext::text("Live Stats"), pyext::text(strategy_name),
                                              pyext::text("assets/Kestrine_logo.ico"), run.initial_balance);
        show(run.stats_graph, pyext::list_of(pyext::integer(0)), pyext::list_of(run.initial_balance),
             pyext::integer(0));
    }

    while (run.may_bet()) {
        run.turns.take();
        if (kestrine::can_I_bet(module, casino, table)) {
            pyext::append(run.spins, pyext::integer(run.spin - 1));
            pyext::append(run.balances, run.balance);
            if (pyext::truth(liveStats)) {
                show(run.stats_graph, run.spins, run.balances, [&] { return round2(run.bet_amount); });
            }
            run.balance = place_ladder_bet(module, run.turns, run.step, number, run.unit_counts_dict, run.balance,
                                           base_unit, casino, table, currency, run.initial_balance, version);
        }
        if (!kestrine::bet_time_closed(module, casino, table)) {
            continue;
        }
        if (kestrine::can_I_bet(module, casino, table)) {
            ++run.spin;
            const Owned result = kestrine::result_check(module, casino, table);
            run.settle(result);
        }
        if (run.step == chase_length) {
            break;
        }
    }

    pyext::append(run.spins, pyext::integer(run.spin - 1));
    pyext::append(run.balances, run.balance);
    if (pyext::truth(liveStats)) {
        show(run.stats_graph, run.spins, run.balances, pyext::integer(0));
    }

    const Owned result = pyext::text(run.verdict());

    const Owned end_time = now(module);
    const Owned total_time =
        kestrine::format_time(module, [&] { return pyext::to_int(pyext::sub(end_time, start_time)); });
    const Owned today = pyext::call_method(pyext::call_method(pyext::global(module, "datetime"), "now"), "date");
    const Owned formatted_date = pyext::call_method(today, "strftime", pyext::text("%d/%m/%Y"));

    kestrine::save_balance(module, run.spins);
    kestrine::save_balance(module, run.balances);
    const Owned name = pyext::text(strategy_name);
    kestrine::save_data(module, pyext::list_of(formatted_date, casino, name, base_unit, run.initial_balance, run.goal,
                                               run.balance, result, total_time));

    const Owned from_addr = pyext::text(support_mailbox);
    if (run.step != chase_length) {
        const std::array<PyObject*, 11> mail{
            casino.get(),
            table.get(),
            to_addr.get(),
            result.get(),
            currency.get(),
            base_unit.get(),
            run.initial_balance.get(),
            run.balance.get(),
            run.goal.get(),
            total_time.get(),
            name.get(),
        };
        kestrine::send_email(module, mail, from_addr);
    } else {
        kestrine::send_special_email(module, to_addr, currency, run.balance, run.goal, from_addr);
    }

    if (pyext::truth(liveStats)) {
        stavorn::run(graph(run.stats_graph));
    }
    return pyext::none();
}

constexpr const char* strategy_parameters[] = {
    "casino",   "table",  "currency", "base_unit", "initial_balance", "goal",
    "max_loss", "number", "to_addr",  "version",   "liveStats",
};

}  // namespace

const pyext::Signature strategy_signature =
    pyext::signature_for<strategy_impl>("Velmora_Strategy", "Velmora_Strategy", strategy_parameters);

}  // namespace velmora
