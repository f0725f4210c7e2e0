// The count of goals of a series without reset: the joint chain of (goals so far, bankroll),
// stepped chase by chase over ragged rows, each row only the bankrolls that carry mass for
// its count of goals.
#pragma once

#include "pyext/raw_allocator.hpp"

#include <cstdint>

namespace velmora::series {

// One chase's net from the bankrolls of one set of thresholds, in lattice steps from `lowest`:
// the chance of each net with the goal missed and with it reached.
struct Kernel {
    std::int64_t lowest = 0;
    pyext::Vector<double> missed;
    pyext::Vector<double> reached;
};

struct GoalChainInput {
    pyext::Vector<Kernel> kernels;
    pyext::Vector<std::int32_t> kernel_of;  // kernel of each lattice index from `kernel_of_low`, -1 if none
    std::int64_t kernel_of_low = 0;
    std::int64_t start = 0;       // lattice index of the first chase's bankroll
    std::int64_t alive_from = 0;  // the lowest lattice index that covers the max loss
    // Per chase stepped: the lattice index above which the bankroll chain dropped what it
    // held after that chase (negligible), so that both chains hold the same bankrolls.
    pyext::Vector<std::int64_t> tops;
    // Whether the series still alive after the last chase stepped is left out (its chance
    // negligible) rather than counted with the goals it has.
    bool drop_alive_at_end = false;
    double negligible_cell = 0.0;  // a row's end cells below it are dropped
};

struct GoalChainResult {
    pyext::Vector<double> goal_chances;  // chance of 0, 1, 2, ... goals
    double work = 0.0;                   // multiply-adds done
    double dropped = 0.0;                // chance dropped with the rows' negligible end cells
};

// Called between chases, so that a long chain can be interrupted; may throw.
class ChaseCheck {
public:
    virtual void between_chases() = 0;

protected:
    ~ChaseCheck() = default;
};

GoalChainResult step_goal_chain(const GoalChainInput& input, ChaseCheck& check);

}  // namespace velmora::series
