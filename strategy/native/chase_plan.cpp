// The set-up of the simulator, done once per estimate instead of once per chase:
//
//     initial_balance = round(initial_balance, 2)
//     balance = round(initial_balance, 2)
//     max_loss = round(max_loss, 2)
//     goal = round(goal, 2)
//     bet_amount = round(base_unit, 2)
//
// followed by the translation of the chase into integers (see chase_engine.hpp).
//
// Why integers are exact. After round(x, 2) a float balance is the double nearest to r/100
// for an integer r, which is r / 100.0; an int balance stays an int. Int arithmetic is exact,
// and so is every mix with floats as long as the ints stay within 2**53, which bounding the
// amounts by 2**36 guarantees. So:
// - both loop tests are monotone in the balance (the float operations are monotone and the
//   other side is fixed), and each flips at one integer, found by bisection with the very
//   Python operations the simulator performs;
// - a stake or a credit adds a fixed double c (float balances) or int (int balances). For a
//   float balance b = r/100.0 the new balance is round(b + c, 2). The exact value of
//   100 * (b + c) differs from r + 100*c only by the rounding of b and of the sum, at most
//   100 * 2**-53 * (2|b| + |c|) (the error bound below doubles that). When 100*c is further
//   than that from the middle between two integers, every balance moves by the same number
//   of hundredths, the integer nearest to 100*c. Otherwise (2.675, 0.125, ...) the engine
//   rounds each sum with the exact native round.

#include "strategy/native/chase_plan.hpp"

#include "chase_rules/exact_round.hpp"
#include "pyext/error.hpp"
#include "pyext/ops.hpp"
#include "strategy/builtins.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace velmora::native {
namespace {

using pyext::Borrowed;
using pyext::Owned;

// Amounts beyond this fall to the general engine: it keeps every int of a chase (k times the
// base unit, sums of amounts) far inside 2**53, and every float sum inside the exact range of
// the native round.
constexpr double amount_limit = 68719476736.0;  // 2**36

// Balances are searched and held within this many hundredths (or units, for int balances):
// about 5.6e12 in money, far beyond any balance bounded amounts can reach, and with every sum
// a float chase can form still well inside the exact range of the native round.
constexpr std::int64_t balance_cap = std::int64_t{1} << 49;

bool is_plain_number(PyObject* x) { return PyLong_CheckExact(x) || PyFloat_CheckExact(x); }

// The amount's value, when it is finite and within the limit.
std::optional<double> bounded_value(PyObject* x)
{
    double value = 0.0;
    if (PyFloat_CheckExact(x)) {
        value = PyFloat_AS_DOUBLE(x);
    } else {
        int overflow = 0;
        const long long integer = PyLong_AsLongLongAndOverflow(x, &overflow);
        if (integer == -1 && PyErr_Occurred()) {
            pyext::raise_set();
        }
        if (overflow != 0) {
            return std::nullopt;
        }
        value = static_cast<double>(integer);
    }
    if (!(std::fabs(value) <= amount_limit)) {
        return std::nullopt;
    }
    return value;
}

struct RoundedAmounts {
    Owned initial_balance;
    Owned balance;
    Owned max_loss;
    Owned goal;
    Owned bet_amount;
    Owned loss_line;    // initial_balance - max_loss
    Owned goal_target;  // initial_balance + goal
};

RoundedAmounts round_amounts(Borrowed base_unit, Borrowed initial_balance, Borrowed goal, Borrowed max_loss)
{
    RoundedAmounts rounded;
    rounded.initial_balance = round2(initial_balance);
    rounded.balance = round2(rounded.initial_balance);
    rounded.max_loss = round2(max_loss);
    rounded.goal = round2(goal);
    rounded.bet_amount = round2(base_unit);
    rounded.loss_line = pyext::sub(rounded.initial_balance, rounded.max_loss);
    rounded.goal_target = pyext::add(rounded.initial_balance, rounded.goal);
    return rounded;
}

bool loss_limit_allows(Borrowed balance, const RoundedAmounts& rounded)
{
    return pyext::ge(pyext::sub(balance, rounded.bet_amount), rounded.loss_line);
}

bool goal_reached(Borrowed balance, const RoundedAmounts& rounded) { return !pyext::lt(balance, rounded.goal_target); }

Owned balance_object(bool in_hundredths, std::int64_t balance)
{
    if (in_hundredths) {
        return pyext::floating(from_hundredths(balance));
    }
    return pyext::require(PyLong_FromLongLong(balance));
}

// The smallest balance within the cap at which `holds` is true, for a test that is false
// below some balance and true from there on; nothing when it does not flip inside the cap.
template <class Test>
std::optional<std::int64_t> flip_point(bool in_hundredths, Test holds)
{
    std::int64_t low = -balance_cap;
    std::int64_t high = balance_cap;
    if (holds(balance_object(in_hundredths, low)) || !holds(balance_object(in_hundredths, high))) {
        return std::nullopt;
    }
    while (high - low > 1) {
        const std::int64_t middle = low + (high - low) / 2;
        if (holds(balance_object(in_hundredths, middle))) {
            high = middle;
        } else {
            low = middle;
        }
    }
    return high;
}

// round(balance + addend, 2) for every float balance of hundredths in [lowest, highest].
Transition float_transition(double addend, std::int64_t lowest, std::int64_t highest)
{
    Transition transition;
    transition.exact_shift = false;
    transition.addend = addend;

    const double largest_balance =
        static_cast<double>(std::max(lowest < 0 ? -lowest : lowest, highest < 0 ? -highest : highest)) / 100.0;
    // 100 * addend exactly, as a rounded product and its exact error.
    const double product = addend * 100.0;
    const double product_error = std::fma(addend, 100.0, -product);
    const double nearest = std::copysign(nearest_integer_ties_even(std::fabs(product)), product);
    const double off_integer = std::fabs((product - nearest) + product_error);
    const double error_bound = 100.0 * 0x1p-52 * (2.0 * largest_balance + std::fabs(addend) + 1.0);
    if (off_integer + error_bound + 0x1p-30 < 0.5) {
        transition.exact_shift = true;
        transition.shift = static_cast<std::int64_t>(nearest);
    }
    return transition;
}

Transition int_transition(std::int64_t shift)
{
    Transition transition;
    transition.shift = shift;
    return transition;
}

}  // namespace

PlanDecision plan_chases(Borrowed base_unit, Borrowed initial_balance, Borrowed goal, Borrowed max_loss)
{
    PlanDecision decision;
    if (!is_plain_number(base_unit.get()) || !is_plain_number(initial_balance.get()) || !is_plain_number(goal.get()) ||
        !is_plain_number(max_loss.get())) {
        return decision;
    }
    const RoundedAmounts rounded = round_amounts(base_unit, initial_balance, goal, max_loss);
    if (!loss_limit_allows(rounded.balance, rounded) || goal_reached(rounded.balance, rounded)) {
        decision.kind = PlanDecision::Kind::no_spin;
        return decision;
    }

    const std::optional<double> unit = bounded_value(base_unit.get());
    if (!unit || !bounded_value(initial_balance.get()) || !bounded_value(goal.get()) ||
        !bounded_value(max_loss.get())) {
        return decision;
    }

    ChasePlan& plan = decision.plan;
    // The balance turns float at the first stake when either side of `balance - base_unit` is.
    plan.in_hundredths = PyFloat_CheckExact(rounded.balance.get()) || PyFloat_CheckExact(base_unit.get());
    const double start_value = PyFloat_AsDouble(rounded.balance.get());
    if (start_value == -1.0 && PyErr_Occurred()) {
        pyext::raise_set();
    }
    if (plan.in_hundredths) {
        if (!round_to_hundredths(start_value, plan.start) || from_hundredths(plan.start) != start_value) {
            return decision;
        }
    } else {
        plan.start = static_cast<std::int64_t>(start_value);
    }

    const std::optional<std::int64_t> loss_floor =
        flip_point(plan.in_hundredths, [&](Borrowed balance) { return loss_limit_allows(balance, rounded); });
    const std::optional<std::int64_t> goal_line =
        flip_point(plan.in_hundredths, [&](Borrowed balance) { return goal_reached(balance, rounded); });
    if (!loss_floor || !goal_line) {
        return decision;
    }
    plan.loss_floor = *loss_floor;
    plan.goal_line = *goal_line;

    // A stake is placed at the start or at a balance that passed both tests; a credit follows
    // one stake. `reach` covers one stake and the largest credit in either direction.
    const double unit_size = std::fabs(*unit) * (plan.in_hundredths ? 100.0 : 1.0);
    const auto reach = static_cast<std::int64_t>(std::ceil(unit_size * (chase_length + 1))) + 4;
    const std::int64_t lowest = std::min(plan.loss_floor, plan.start) - reach;
    const std::int64_t highest = std::max(plan.goal_line - 1, plan.start) + reach;
    if (lowest - reach < -balance_cap || highest + reach > balance_cap) {
        return decision;
    }

    const bool unit_is_float = PyFloat_CheckExact(base_unit.get());
    const auto integer_unit = static_cast<std::int64_t>(*unit);
    plan.stake = plan.in_hundredths ? float_transition(-*unit, lowest, highest) : int_transition(-integer_unit);
    for (int step = 0; step < chase_length; ++step) {
        for (const RungGroup& group : rung_groups) {
            if (step >= group.first_step && step <= group.last_step) {
                const auto index = static_cast<std::size_t>(step);
                // `k * base_unit`: a float product when the unit is a float, else an exact int.
                const double credit = unit_is_float ? static_cast<double>(group.multiple) * *unit
                                                    : static_cast<double>(group.multiple * integer_unit);
                plan.credit[index] = plan.in_hundredths ? float_transition(credit, lowest, highest)
                                                        : int_transition(group.multiple * integer_unit);
            }
        }
    }
    plan.all_exact_shifts = plan.stake.exact_shift;
    for (const Transition& credit : plan.credit) {
        plan.all_exact_shifts = plan.all_exact_shifts && credit.exact_shift;
    }
    decision.kind = PlanDecision::Kind::native;
    return decision;
}

}  // namespace velmora::native
