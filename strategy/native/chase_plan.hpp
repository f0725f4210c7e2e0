// From the four amounts of an estimate to what the native engine needs to play its chases,
// or the reason it cannot.
#pragma once

#include "pyext/ref.hpp"
#include "strategy/native/chase_engine.hpp"

namespace velmora::native {

struct PlanDecision {
    enum class Kind {
        // The amounts are not ones the native engine reproduces exactly.
        general,
        // The first loop test already fails: no chase draws a number, and every chase gives
        // the same answer.
        no_spin,
        // `plan` plays the chases exactly.
        native,
    };
    Kind kind = Kind::general;
    ChasePlan plan;
};

// Works out the plan with the simulator's own operations on the amounts (the captured
// `round`, Python arithmetic and comparisons), which the caller has checked are the builtins.
PlanDecision plan_chases(pyext::Borrowed base_unit, pyext::Borrowed initial_balance, pyext::Borrowed goal,
                         pyext::Borrowed max_loss);

}  // namespace velmora::native
