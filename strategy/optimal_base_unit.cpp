// Velmora_Optimal_Base_Unit: the host's base unit with the best goal probability.
//
//     def Velmora_Optimal_Base_Unit(casino, table, currency, initial_balance, goal, max_loss):
//         print("Please wait while calculating the optimal base unit ...")
//         percentages = []
//         base_units = Kestrine.get_base_units(casino, table, currency)
//         for base_unit in base_units:
//             if base_unit <= goal and base_unit <= initial_balance and base_unit <= max_loss:
//                 percentages.append(Velmora_Percentage(base_unit, initial_balance, goal, max_loss, True))
//             else:
//                 percentages.append(0.0)
//         max_percentage = max(percentages)
//         index = percentages.index(max_percentage)
//         return base_units[index], max_percentage

#include "host_api/kestrine.hpp"
#include "pyext/loading.hpp"
#include "pyext/ops.hpp"
#include "pyext/turns.hpp"
#include "strategy/builtins.hpp"
#include "strategy/public_functions.hpp"

namespace velmora {
namespace {

using pyext::Borrowed;
using pyext::Owned;

bool fits(Borrowed base_unit, Borrowed initial_balance, Borrowed goal, Borrowed max_loss)
{
    return pyext::le(base_unit, goal) && pyext::le(base_unit, initial_balance) && pyext::le(base_unit, max_loss);
}

Owned optimal_base_unit_impl(Borrowed module, Borrowed casino, Borrowed table, Borrowed currency,
                             Borrowed initial_balance, Borrowed goal, Borrowed max_loss)
{
    print_line("Please wait while calculating the optimal base unit ...");
    const Owned percentages = pyext::new_list();
    const Owned base_units = host_api::kestrine::get_base_units(module, casino, table, currency);

    const Owned candidates = pyext::iterate(base_units);
    pyext::LoopTurns turns;
    while (const Owned base_unit = pyext::next_item(candidates)) {
        turns.take();
        if (fits(base_unit, initial_balance, goal, max_loss)) {
            const Owned estimate = pyext::call(pyext::global(module, "Velmora_Percentage"), base_unit, initial_balance,
                                               goal, max_loss, Py_True);
            pyext::append(percentages, estimate);
        } else {
            pyext::append(percentages, pyext::floating(0.0));
        }
    }

    const Owned max_percentage = pyext::call(builtin(Builtin::max), percentages);
    const Py_ssize_t index = pyext::index(percentages, max_percentage);
    const Owned best = pyext::getitem(base_units, pyext::require(PyLong_FromSsize_t(index)));
    return pyext::tuple_of(best, max_percentage);
}

constexpr const char* optimal_base_unit_parameters[] = {"casino",          "table", "currency",
                                                        "initial_balance", "goal",  "max_loss"};

}  // namespace

const pyext::Signature optimal_base_unit_signature = pyext::signature_for<optimal_base_unit_impl>(
    "Velmora_Optimal_Base_Unit", "Velmora_Optimal_Base_Unit", optimal_base_unit_parameters);

}  // namespace velmora
