// `velmora_sandbox.exact._cent_balances`: the exact solve of a chase over balances in cents, for
// a base unit finer than a cent or a table that hands half a stake back on a zero.
//
//     solve(lattice, amounts, half_back, ladder, fixed_moves, searched, solved)
//         -> (goal, loss_limit, misses, spins, cycles, reached, together, cents, chances)
//
// lattice = (low, stride, size, first, last, start); amounts = (base_unit, bet, floor, target);
// half_back = None or (amount, zero_share); ladder = (credits, slots, win_at, reach,
// spins_within); fixed_moves = the stake's and each credit's move in indices, or None.
// `searched(done, found)` and `solved(done, total)` are called from time to time and may raise.
// `cents` (int64) and `chances` (float64) are every way the chase ends, as raw bytes.

#include "cent_balances/chase_solve.hpp"
#include "cent_balances/climb_horizon.hpp"
#include "pyext/error.hpp"

#include <Python.h>

#include <cstring>

namespace velmora::exact {
namespace {

using pyext::Borrowed;
using pyext::Owned;
using pyext::require;

// The items of a tuple or list, as a borrowed array that lives as long as `sequence`.
class Items {
public:
    // `expected` items, or any number when it is negative.
    Items(Borrowed sequence, Py_ssize_t expected, const char* what)
        : fast_(require(PySequence_Fast(sequence.get(), what)))
    {
        if (expected >= 0 && PySequence_Fast_GET_SIZE(fast_.get()) != expected) {
            PyErr_Format(PyExc_ValueError, "%s must have %zd items", what, expected);
            pyext::raise_set();
        }
    }
    Borrowed operator[](Py_ssize_t at) const { return PySequence_Fast_GET_ITEM(fast_.get(), at); }
    Py_ssize_t size() const { return PySequence_Fast_GET_SIZE(fast_.get()); }

private:
    Owned fast_;
};

double as_double(Borrowed item)
{
    const double value = PyFloat_AsDouble(item.get());
    if (value == -1.0 && PyErr_Occurred()) {
        pyext::raise_set();
    }
    return value;
}

long long as_integer(Borrowed item)
{
    const long long value = PyLong_AsLongLong(item.get());
    if (value == -1 && PyErr_Occurred()) {
        pyext::raise_set();
    }
    return value;
}

std::int32_t as_index(Borrowed item)
{
    const long long value = as_integer(item);
    if (value < 0 || value > INT32_MAX) {
        pyext::raise(PyExc_ValueError, "a lattice index must fit 31 bits");
    }
    return static_cast<std::int32_t>(value);
}

template <std::size_t size>
void read_doubles(Borrowed sequence, std::array<double, size>& into, const char* what)
{
    const Items items(sequence, static_cast<Py_ssize_t>(size), what);
    for (std::size_t at = 0; at < size; ++at) {
        into[at] = as_double(items[static_cast<Py_ssize_t>(at)]);
    }
}

Chase read_chase(Borrowed lattice_tuple, Borrowed amounts_tuple, Borrowed half_back, Borrowed ladder_tuple,
                 Borrowed fixed_tuple)
{
    Chase chase{};
    const Items lattice(lattice_tuple, 6, "lattice");
    // The horizon is the last that plays until the ladder it follows from is read.
    chase.lattice = {as_integer(lattice[0]), as_integer(lattice[1]), as_index(lattice[2]), as_index(lattice[3]),
                     as_index(lattice[4]),   as_index(lattice[5]),   as_index(lattice[4])};
    const Lattice& l = chase.lattice;
    if (l.stride <= 0 || l.size <= 0 || l.last >= l.size || l.first > l.last || !l.plays(l.start)) {
        pyext::raise(PyExc_ValueError, "the lattice must hold a start that plays");
    }
    const Items amounts(amounts_tuple, 4, "amounts");
    chase.amounts = {as_double(amounts[0]), as_double(amounts[1]), as_double(amounts[2]), as_double(amounts[3])};
    if (half_back.get() != Py_None) {
        const Items rule(half_back, 2, "half_back");
        chase.half_back = HalfBack{as_double(rule[0]), as_double(rule[1])};
    }

    const Items ladder(ladder_tuple, 5, "ladder");
    Ladder& into = chase.ladder;
    const Items credits(ladder[0], -1, "credits");
    if (credits.size() < 1 || credits.size() > most_slots) {
        pyext::raise(PyExc_ValueError, "the ladder has more credits than the chase ladder has rung groups");
    }
    into.slots = static_cast<int>(credits.size());
    for (int slot = 0; slot < into.slots; ++slot) {
        into.credit[static_cast<std::size_t>(slot)] = as_integer(credits[slot]);
    }
    const Items slots(ladder[1], steps, "slots");
    for (int step = 0; step < steps; ++step) {
        const long long slot = as_integer(slots[step]);
        if (slot < 0 || slot >= into.slots) {
            pyext::raise(PyExc_ValueError, "a step's credit slot is out of range");
        }
        into.slot[static_cast<std::size_t>(step)] = static_cast<std::int8_t>(slot);
    }
    read_doubles(ladder[2], into.win_at, "win_at");
    read_doubles(ladder[3], into.reach, "reach");
    read_doubles(ladder[4], into.spins_within, "spins_within");
    chase.lattice.horizon = climb_horizon(chase);

    const Items fixed(fixed_tuple, 1 + into.slots, "fixed_moves");
    for (int move = 0; move <= into.slots; ++move) {
        if (fixed[move].get() != Py_None) {
            const long long shift = as_integer(fixed[move]);
            if (shift < -l.size || shift > l.size) {
                pyext::raise(PyExc_ValueError, "a fixed move must stay within the lattice");
            }
            chase.fixed_moves[static_cast<std::size_t>(move)] = static_cast<std::int32_t>(shift);
        }
    }
    return chase;
}

class PythonCheckpoints final : public Checkpoints {
public:
    PythonCheckpoints(Borrowed searched, Borrowed solved) : searched_(searched), solved_(solved) {}

    void searched(std::int64_t done, std::int64_t found) override { call(searched_, done, found); }
    void solved(std::int64_t done, std::int64_t total) override { call(solved_, done, total); }

private:
    static void call(Borrowed function, std::int64_t done, std::int64_t of)
    {
        require(PyErr_CheckSignals());
        require(PyObject_CallFunction(function.get(), "LL", static_cast<long long>(done), static_cast<long long>(of)));
    }

    Borrowed searched_;
    Borrowed solved_;
};

template <class T>
Owned as_bytes(const Vector<T>& values)
{
    return require(PyBytes_FromStringAndSize(reinterpret_cast<const char*>(values.data()),
                                             static_cast<Py_ssize_t>(values.size() * sizeof(T))));
}

Owned solve_impl(Borrowed lattice, Borrowed amounts, Borrowed half_back, Borrowed ladder, Borrowed fixed_moves,
                 Borrowed searched, Borrowed solved)
{
    const Chase chase = read_chase(lattice, amounts, half_back, ladder, fixed_moves);
    PythonCheckpoints checkpoints(searched, solved);
    Solved solved_chase = solve_chase(chase, checkpoints);
    Outcome& outcome = solved_chase.outcome;
    Owned cents = as_bytes(outcome.cents);
    Vector<std::int64_t>().swap(outcome.cents);
    Owned chances = as_bytes(outcome.chances);
    return require(Py_BuildValue("(dddddLiNN)", outcome.goal, outcome.loss_limit, outcome.misses, outcome.spins,
                                 outcome.cycles, static_cast<long long>(solved_chase.reached),
                                 static_cast<int>(solved_chase.together), cents.release(), chances.release()));
}

PyObject* solve(PyObject*, PyObject* const* args, Py_ssize_t count)
{
    return pyext::boundary([&] {
        if (count != 7) {
            PyErr_Format(PyExc_TypeError, "solve() takes 7 arguments (%zd given)", count);
            pyext::raise_set();
        }
        return solve_impl(args[0], args[1], args[2], args[3], args[4], args[5], args[6]);
    });
}

PyMethodDef methods[] = {
    {"solve", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(solve)), METH_FASTCALL,
     "solve(lattice, amounts, half_back, ladder, fixed_moves, searched, solved): the outcome of one chase."},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef_Slot slots[] = {
    {Py_mod_multiple_interpreters, Py_MOD_PER_INTERPRETER_GIL_SUPPORTED},
    {0, nullptr},
};

PyModuleDef definition = {
    PyModuleDef_HEAD_INIT,
    "velmora_sandbox.exact._cent_balances",
    "The exact solve of a chase over balances in cents.",
    0,
    methods,
    slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace
}  // namespace velmora::exact

PyMODINIT_FUNC PyInit__cent_balances(void) { return PyModuleDef_Init(&velmora::exact::definition); }
