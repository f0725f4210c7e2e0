// Velmora_Simulator: one simulated chase of the lucky number 1, on Python objects.
//
//     def Velmora_Simulator(base_unit, initial_balance, goal, max_loss):
//         initial_balance = round(initial_balance, 2)
//         balance = round(initial_balance, 2)
//         max_loss = round(max_loss, 2)
//         goal = round(goal, 2)
//         step = 0
//         bet_amount = round(base_unit, 2)
//         while balance - bet_amount >= initial_balance - max_loss and balance < initial_balance + goal:
//             balance = round(balance - base_unit, 2)
//             number = random.choice(range(37))
//             if number in <covered set of the rung> and step in <its steps>: ...  # first that holds
//                 balance = round(balance + k * base_unit, 2); step = 0
//             else:
//                 step += 1
//             if step == 36:
//                 break
//         if balance >= initial_balance + goal: return "yes"
//         if balance - bet_amount < initial_balance - max_loss or step == 36: return "no"

#include "chase_rules/chase_ladder.hpp"
#include "pyext/loading.hpp"
#include "pyext/ops.hpp"
#include "pyext/turns.hpp"
#include "strategy/builtins.hpp"
#include "strategy/public_functions.hpp"

namespace velmora {
namespace {

using pyext::Borrowed;
using pyext::Owned;

// `number in range(1, highest + 1)`; an int is judged by value, anything else as the range
// object itself would judge it.
bool covers(Borrowed number, int highest)
{
    if (PyLong_CheckExact(number.get())) {
        int overflow = 0;
        const long value = PyLong_AsLongAndOverflow(number.get(), &overflow);
        if (value == -1 && PyErr_Occurred()) {
            pyext::raise_set();
        }
        return overflow == 0 && value >= 1 && value <= highest;
    }
    Owned covered = pyext::call(builtin(Builtin::range), pyext::integer(1), pyext::integer(highest + 1));
    return pyext::contains(covered, number);
}

bool loss_limit_allows_a_stake(Borrowed balance, Borrowed bet_amount, Borrowed initial_balance, Borrowed max_loss)
{
    Owned left = pyext::sub(balance, bet_amount);
    Owned right = pyext::sub(initial_balance, max_loss);
    return pyext::ge(left, right);
}

bool loss_limit_broken(Borrowed balance, Borrowed bet_amount, Borrowed initial_balance, Borrowed max_loss)
{
    Owned left = pyext::sub(balance, bet_amount);
    Owned right = pyext::sub(initial_balance, max_loss);
    return pyext::lt(left, right);
}

bool goal_reached(Borrowed balance, Borrowed initial_balance, Borrowed goal)
{
    return pyext::ge(balance, pyext::add(initial_balance, goal));
}

Owned simulator_impl(Borrowed module, Borrowed base_unit, Borrowed initial_balance_in, Borrowed goal_in,
                     Borrowed max_loss_in)
{
    const Owned initial_balance = round2(initial_balance_in);
    Owned balance = round2(initial_balance);
    const Owned max_loss = round2(max_loss_in);
    const Owned goal = round2(goal_in);
    int step = 0;
    const Owned bet_amount = round2(base_unit);
    const Owned pockets = pyext::integer(37);
    // `random.choice` may be a C callable, and the amounts' arithmetic C code: the loop then
    // runs no Python code that would handle signals and switch threads.
    pyext::LoopTurns turns;

    while (loss_limit_allows_a_stake(balance, bet_amount, initial_balance, max_loss) &&
           pyext::lt(balance, pyext::add(initial_balance, goal))) {
        turns.take();
        balance = round2(pyext::sub(balance, base_unit));
        const Owned number = pyext::call_method(pyext::global(module, "random"), "choice",
                                                [&] { return pyext::call(builtin(Builtin::range), pockets); });

        bool won = false;
        for (const RungGroup& group : rung_groups) {
            if (covers(number, group.bet_size) && step >= group.first_step && step <= group.last_step) {
                balance = round2(pyext::add(balance, pyext::mul(pyext::integer(group.multiple), base_unit)));
                step = 0;
                won = true;
                break;
            }
        }
        if (!won) {
            ++step;
        }
        if (step == chase_length) {
            break;
        }
    }

    if (goal_reached(balance, initial_balance, goal)) {
        return pyext::text("yes");
    }
    if (loss_limit_broken(balance, bet_amount, initial_balance, max_loss) || step == chase_length) {
        return pyext::text("no");
    }
    return pyext::none();
}

constexpr const char* simulator_parameters[] = {"base_unit", "initial_balance", "goal", "max_loss"};

}  // namespace

const pyext::Signature simulator_signature =
    pyext::signature_for<simulator_impl>("Velmora_Simulator", "Velmora_Simulator", simulator_parameters);

}  // namespace velmora
