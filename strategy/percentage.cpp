// Velmora_Percentage: the share, in percent, of 10000 simulated chases that reach the goal.
//
//     def Velmora_Percentage(base_unit, initial_balance, goal, max_loss, quiet):
//         if not quiet:
//             print("Please wait while calculating the probability ...")
//         result = 0
//         repetition = 10000
//         for _ in range(repetition):
//             result += Velmora_Simulator(base_unit, initial_balance, goal, max_loss) == "yes"
//         return result * 100 / repetition

#include "pyext/loading.hpp"
#include "pyext/ops.hpp"
#include "pyext/turns.hpp"
#include "strategy/builtins.hpp"
#include "strategy/native/native_percentage.hpp"
#include "strategy/public_functions.hpp"

namespace velmora {
namespace {

using pyext::Borrowed;
using pyext::Owned;

constexpr long repetition = 10000;

Owned percentage_impl(Borrowed module, Borrowed base_unit, Borrowed initial_balance, Borrowed goal, Borrowed max_loss,
                      Borrowed quiet)
{
    if (!pyext::truth(quiet)) {
        print_line("Please wait while calculating the probability ...");
    }
    const Owned yes = pyext::text("yes");
    long result = 0;
    long run = 0;
    // The native engine plays the runs it can answer for exactly; the loop below plays the rest.
    native::play_estimate(module, base_unit, initial_balance, goal, max_loss, repetition, run, result);
    pyext::LoopTurns turns;
    for (; run < repetition; ++run) {
        turns.take();
        const Owned simulator = pyext::global(module, "Velmora_Simulator");
        const Owned answer = pyext::call(simulator, base_unit, initial_balance, goal, max_loss);
        result += pyext::eq(answer, yes) ? 1 : 0;
    }
    // Both operands are exact in a double, so this is Python's correctly rounded int / int.
    return pyext::floating(static_cast<double>(result * 100) / static_cast<double>(repetition));
}

constexpr const char* percentage_parameters[] = {"base_unit", "initial_balance", "goal", "max_loss", "quiet"};

}  // namespace

const pyext::Signature percentage_signature =
    pyext::signature_for<percentage_impl>("Velmora_Percentage", "Velmora_Percentage", percentage_parameters);

}  // namespace velmora
