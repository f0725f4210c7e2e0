// `velmora_sandbox.exact._series_chain`: the count of goals of a series without reset, and the
// banded solve of its stationary tail.
//
//     goal_counts(kernels, kernel_of, kernel_of_low, start, alive_from, tops, drop_alive_at_end,
//                 negligible_cell) -> (goal_chances, work, dropped)
//     solve_band(rows, size, below, above, rhs) -> solution
//
// kernels = a sequence of (lowest, missed, reached), the two chances as float64 bytes of one
// length; kernel_of = int32 bytes, the kernel of each lattice index from kernel_of_low (-1 for
// none); tops = int64 bytes, one per chase to step. goal_chances comes back as float64 bytes.
// rows = float64 bytes, row r of the matrix its columns r - below to r + above; rhs and the
// solution are float64 bytes.

#include "pyext/error.hpp"
#include "series_chain/band_solve.hpp"
#include "series_chain/goal_chain.hpp"

#include <Python.h>

#include <cstring>
#include <stdexcept>

namespace velmora::series {
namespace {

using pyext::Borrowed;
using pyext::Owned;
using pyext::require;

long long as_integer(Borrowed item)
{
    const long long value = PyLong_AsLongLong(item.get());
    if (value == -1 && PyErr_Occurred()) {
        pyext::raise_set();
    }
    return value;
}

template <class T>
pyext::Vector<T> read_array(Borrowed bytes, const char* what)
{
    char* data = nullptr;
    Py_ssize_t size = 0;
    if (!PyBytes_Check(bytes.get())) {
        PyErr_Format(PyExc_TypeError, "%s must be bytes", what);
        pyext::raise_set();
    }
    require(PyBytes_AsStringAndSize(bytes.get(), &data, &size));
    if (size % static_cast<Py_ssize_t>(sizeof(T)) != 0) {
        PyErr_Format(PyExc_ValueError, "%s must hold whole items of %zu bytes", what, sizeof(T));
        pyext::raise_set();
    }
    pyext::Vector<T> values(static_cast<std::size_t>(size) / sizeof(T));
    if (size) {
        std::memcpy(values.data(), data, static_cast<std::size_t>(size));
    }
    return values;
}

pyext::Vector<Kernel> read_kernels(Borrowed sequence)
{
    // Tuples of our own: an item's __index__ may change the caller's lists, never what is read.
    const Owned kernels_read = require(PySequence_Tuple(sequence.get()));
    const Py_ssize_t count = PyTuple_GET_SIZE(kernels_read.get());
    pyext::Vector<Kernel> kernels;
    for (Py_ssize_t at = 0; at < count; ++at) {
        const Owned item = require(PySequence_Tuple(PyTuple_GET_ITEM(kernels_read.get(), at)));
        if (PyTuple_GET_SIZE(item.get()) != 3) {
            pyext::raise(PyExc_ValueError, "a kernel is (lowest, missed, reached)");
        }
        Kernel kernel;
        kernel.lowest = as_integer(PyTuple_GET_ITEM(item.get(), 0));
        kernel.missed = read_array<double>(PyTuple_GET_ITEM(item.get(), 1), "missed");
        kernel.reached = read_array<double>(PyTuple_GET_ITEM(item.get(), 2), "reached");
        if (kernel.missed.size() != kernel.reached.size()) {
            pyext::raise(PyExc_ValueError, "a kernel's chances of a miss and of a goal must be as long");
        }
        kernels.push_back(std::move(kernel));
    }
    return kernels;
}

class SignalCheck final : public ChaseCheck {
public:
    void between_chases() override { require(PyErr_CheckSignals()); }
};

Owned goal_counts_impl(PyObject* const* args)
{
    GoalChainInput input;
    input.kernels = read_kernels(args[0]);
    input.kernel_of = read_array<std::int32_t>(args[1], "kernel_of");
    input.kernel_of_low = as_integer(args[2]);
    input.start = as_integer(args[3]);
    input.alive_from = as_integer(args[4]);
    input.tops = read_array<std::int64_t>(args[5], "tops");
    input.drop_alive_at_end = require(PyObject_IsTrue(args[6])) != 0;
    input.negligible_cell = PyFloat_AsDouble(args[7]);
    if (input.negligible_cell == -1.0 && PyErr_Occurred()) {
        pyext::raise_set();
    }
    // Every index is a bankroll in cents or a count of chases: far inside 2**50, so that the
    // chain's sums and differences of two of them cannot overflow.
    constexpr long long most = 1LL << 50;
    const auto inside = [](long long value) { return value >= -most && value <= most; };
    bool sane = inside(input.kernel_of_low) && inside(input.start) && inside(input.alive_from);
    for (const Kernel& kernel : input.kernels) {
        sane = sane && inside(kernel.lowest);
    }
    for (const std::int64_t top : input.tops) {
        sane = sane && inside(top);
    }
    if (!sane) {
        pyext::raise(PyExc_ValueError, "a bankroll index or a top is out of range");
    }
    SignalCheck check;
    GoalChainResult result;
    try {
        result = step_goal_chain(input, check);
    } catch (const std::out_of_range& error) {
        pyext::raise(PyExc_ValueError, error.what());
    }
    Owned chances =
        require(PyBytes_FromStringAndSize(reinterpret_cast<const char*>(result.goal_chances.data()),
                                          static_cast<Py_ssize_t>(result.goal_chances.size() * sizeof(double))));
    return require(Py_BuildValue("(Ndd)", chances.release(), result.work, result.dropped));
}

PyObject* goal_counts(PyObject*, PyObject* const* args, Py_ssize_t count)
{
    return pyext::boundary([&] {
        if (count != 8) {
            PyErr_Format(PyExc_TypeError, "goal_counts() takes 8 arguments (%zd given)", count);
            pyext::raise_set();
        }
        return goal_counts_impl(args);
    });
}

template <class T>
Owned as_bytes(const pyext::Vector<T>& values)
{
    return require(PyBytes_FromStringAndSize(reinterpret_cast<const char*>(values.data()),
                                             static_cast<Py_ssize_t>(values.size() * sizeof(T))));
}

Owned solve_band_impl(PyObject* const* args)
{
    pyext::Vector<double> rows = read_array<double>(args[0], "rows");
    const long long size = as_integer(args[1]), below = as_integer(args[2]), above = as_integer(args[3]);
    pyext::Vector<double> rhs = read_array<double>(args[4], "rhs");
    // Checked by division: size * (below + above + 1) may not fit in 64 bits for what a caller passes.
    const auto cells = static_cast<long long>(rows.size());
    if (size < 0 || below < 0 || above < 0 || below > cells || above > cells ||
        static_cast<long long>(rhs.size()) != size || cells % (below + above + 1) != 0 ||
        cells / (below + above + 1) != size) {
        pyext::raise(PyExc_ValueError, "rows must hold size rows of below + above + 1 cells, rhs size cells");
    }
    try {
        return as_bytes(solve_band(rows, size, below, above, std::move(rhs)));
    } catch (const std::domain_error& error) {
        pyext::raise(PyExc_ValueError, error.what());
    }
}

PyObject* solve_band_call(PyObject*, PyObject* const* args, Py_ssize_t count)
{
    return pyext::boundary([&] {
        if (count != 5) {
            PyErr_Format(PyExc_TypeError, "solve_band() takes 5 arguments (%zd given)", count);
            pyext::raise_set();
        }
        return solve_band_impl(args);
    });
}

PyMethodDef methods[] = {
    {"goal_counts", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(goal_counts)), METH_FASTCALL,
     "goal_counts(kernels, kernel_of, kernel_of_low, start, alive_from, tops, drop_alive_at_end, negligible_cell):"
     " the chance of each count of goals of a series without reset."},
    {"solve_band", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(solve_band_call)), METH_FASTCALL,
     "solve_band(rows, size, below, above, rhs): the solution of a banded system."},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef_Slot slots[] = {
    {Py_mod_multiple_interpreters, Py_MOD_PER_INTERPRETER_GIL_SUPPORTED},
    {0, nullptr},
};

PyModuleDef definition = {
    PyModuleDef_HEAD_INIT,
    "velmora_sandbox.exact._series_chain",
    "The count of goals of a series without reset, and the banded solve of its stationary tail.",
    0,
    methods,
    slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace
}  // namespace velmora::series

PyMODINIT_FUNC PyInit__series_chain(void) { return PyModuleDef_Init(&velmora::series::definition); }
