// `velmora_sandbox.exact._cent_balances`: the exact solve of a chase over balances in cents, for
// a base unit finer than a cent or a table that hands half a stake back on a zero.
//
//     solve(lattice, amounts, half_back, ladder, fixed_moves, searched, solved)
//         -> (goal, loss_limit, misses, spins, cycles, reached, together, cents, chances)
//
// The chase's arguments are read as chase_arguments.hpp says and refused, with TypeError or
// ValueError, where the solve could not solve them (chase_checks.hpp). `searched(done, found)`
// and `solved(done, total)` are called from time to time and may raise. `cents` (int64) and
// `chances` (float64) are every way the chase ends, as raw bytes.

#include "cent_balances/chase_arguments.hpp"
#include "cent_balances/chase_checks.hpp"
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

// The checkpoints as calls of the caller's functions, each held by a reference of the solve's own.
class PythonCheckpoints final : public Checkpoints {
public:
    PythonCheckpoints(Borrowed searched, Borrowed solved)
        : searched_(Owned::from_borrowed(searched)), solved_(Owned::from_borrowed(solved))
    {
        if (PyCallable_Check(searched.get()) == 0 || PyCallable_Check(solved.get()) == 0) {
            pyext::raise(PyExc_TypeError, "searched and solved must be callable");
        }
    }

    void searched(std::int64_t done, std::int64_t found) override { call(searched_, done, found); }
    void solved(std::int64_t done, std::int64_t total) override { call(solved_, done, total); }

private:
    static void call(Borrowed function, std::int64_t done, std::int64_t of)
    {
        require(PyErr_CheckSignals());
        require(PyObject_CallFunction(function.get(), "LL", static_cast<long long>(done), static_cast<long long>(of)));
    }

    Owned searched_;
    Owned solved_;
};

template <class T>
Owned as_bytes(const pyext::Vector<T>& values)
{
    return require(PyBytes_FromStringAndSize(reinterpret_cast<const char*>(values.data()),
                                             static_cast<Py_ssize_t>(values.size() * sizeof(T))));
}

Owned solve_impl(Borrowed lattice, Borrowed amounts, Borrowed half_back, Borrowed ladder, Borrowed fixed_moves,
                 Borrowed searched, Borrowed solved)
{
    // Copied into storage of its own and checked before the solve calls anything of the caller's.
    Chase chase = read_chase(lattice, amounts, half_back, ladder, fixed_moves);
    check_chase(chase);
    chase.lattice.horizon = climb_horizon(chase);
    PythonCheckpoints checkpoints(searched, solved);
    Solved solved_chase = solve_chase(chase, checkpoints);
    Outcome& outcome = solved_chase.outcome;
    Owned cents = as_bytes(outcome.cents);
    pyext::Vector<std::int64_t>().swap(outcome.cents);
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
