// When the native engine may answer for the general one. The general estimate calls the
// namespace's `Velmora_Simulator` 10000 times, and each chase calls `random.choice(range(37))`
// through the namespace with the captured `round` and `range`. The native engine reproduces
// that only when all of these are the originals, the amounts are plain ints or floats
// (chase_plan.cpp says which) and the processor rounds to nearest, as the engine's integer
// translation of the float arithmetic assumes; anything else, a stand-in generator, a
// replaced simulator, an amount of another number type, a library that left the rounding
// mode changed, leaves the estimate to the general engine.
//
// The generator's state crosses over once per batch of chases: read before, written back
// after, with the interpreter lock held throughout. Between batches pending signals are
// handled, so that Ctrl-C stops a long estimate with the generator where the chases played so
// far left it; a handler that returns may have changed anything, so the next batch checks
// everything again and reads the state afresh.

#include "strategy/native/native_percentage.hpp"

#include "pyext/error.hpp"
#include "pyext/function.hpp"
#include "pyext/lookup_without_code.hpp"
#include "pyext/ops.hpp"
#include "pyext/turns.hpp"
#include "strategy/builtins.hpp"
#include "strategy/native/chase_plan.hpp"
#include "strategy/native/generator_access.hpp"
#include "strategy/public_functions.hpp"

#include <cfenv>

namespace velmora::native {
namespace {

using pyext::Borrowed;
using pyext::Owned;

// A few milliseconds of spins. Each batch costs a state round trip (about 15 microseconds),
// well under one per cent of it; an ordinary estimate takes one to three batches.
constexpr std::uint64_t spins_between_signal_checks = std::uint64_t{1} << 19;

bool builtins_untouched()
{
    return is_builtin_function(builtin(Builtin::round).get(), "round") &&
           builtin(Builtin::range).get() == reinterpret_cast<PyObject*>(&PyRange_Type);
}

bool rounds_to_nearest() { return std::fegetround() == FE_TONEAREST; }

// The namespace's `Velmora_Simulator` when it is this module's own simulator, read without
// running any code; empty otherwise.
Owned own_simulator(Borrowed module)
{
    std::optional<Owned> simulator = pyext::item_without_code(PyModule_GetDict(module.get()), "Velmora_Simulator");
    if (!simulator || !*simulator || pyext::signature_of(simulator->get()) != &simulator_signature) {
        return {};
    }
    return std::move(*simulator);
}

}  // namespace

void play_estimate(Borrowed module, Borrowed base_unit, Borrowed initial_balance, Borrowed goal, Borrowed max_loss,
                   long repetition, long& run, long& reached_goal)
{
    if (run >= repetition || !rounds_to_nearest() || !builtins_untouched() || !own_simulator(module)) {
        return;
    }
    const PlanDecision decision = plan_chases(base_unit, initial_balance, goal, max_loss);
    if (decision.kind == PlanDecision::Kind::general) {
        return;
    }
    if (decision.kind == PlanDecision::Kind::no_spin) {
        // No run draws a number, so they all answer alike: one stands for the rest.
        const Owned simulator = own_simulator(module);
        if (!simulator) {
            return;
        }
        const Owned answer = pyext::call(simulator, base_unit, initial_balance, goal, max_loss);
        if (pyext::eq(answer, pyext::text("yes"))) {
            reached_goal += repetition - run;
        }
        run = repetition;
        return;
    }

    MersenneTwister state;
    // Signal handlers run and other threads get their turn between batches, as they would
    // between the spins of the general engine.
    pyext::LoopTurns between_batches;
    for (;;) {
        // Checked again before every batch: the signal handlers run between batches may have
        // changed anything.
        const Owned generator = genuine_generator(module);
        if (!generator || !own_simulator(module) || !rounds_to_nearest()) {
            return;
        }
        read_state(generator, state);
        const ChaseTally tally = play_chases(decision.plan, state, repetition - run, spins_between_signal_checks);
        write_state(generator, state);
        run += tally.chases;
        reached_goal += tally.reached_goal;
        if (run >= repetition) {
            return;
        }
        between_batches.take();
    }
}

}  // namespace velmora::native
