#include "pyext/binder.hpp"

#include "pyext/error.hpp"

namespace pyext {
namespace {

[[noreturn]] void raise_positional_count(const Signature& signature, Py_ssize_t given)
{
    PyErr_Format(PyExc_TypeError, "%.200s() takes %.8s %zd positional argument%.1s (%zd given)", signature.name,
                 "exactly", static_cast<Py_ssize_t>(signature.parameters.size()), "s", given);
    raise_set();
}

bool names_parameter(PyObject* keyword, const char* parameter)
{
    return PyUnicode_Check(keyword) && PyUnicode_CompareWithASCIIString(keyword, parameter) == 0;
}

}  // namespace

void bind_arguments(const Signature& signature, PyObject* const* args, std::size_t nargsf, PyObject* kwnames,
                    BoundArguments& bound)
{
    const auto count = static_cast<Py_ssize_t>(signature.parameters.size());
    const Py_ssize_t positional = PyVectorcall_NARGS(nargsf);
    const Py_ssize_t keywords = kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames);

    if (positional > count || (keywords == 0 && positional != count)) {
        raise_positional_count(signature, positional);
    }
    for (Py_ssize_t i = 0; i < positional; ++i) {
        bound[i] = args[i];
    }

    // For each parameter left after the positional ones, the index of the keyword that
    // filled it; a parameter without one is the missing-argument error.
    std::array<Py_ssize_t, max_parameters> filled_by{};
    for (Py_ssize_t i = positional; i < count; ++i) {
        Py_ssize_t k = 0;
        while (k < keywords && !names_parameter(PyTuple_GET_ITEM(kwnames, k), signature.parameters[i])) {
            ++k;
        }
        if (k == keywords) {
            raise_positional_count(signature, i);
        }
        filled_by[i] = k;
        bound[i] = args[positional + k];
    }

    // Every parameter is filled, so a keyword that filled none is either a second value for
    // a parameter or a name the function does not have. The first one, in call order, is
    // reported.
    for (Py_ssize_t k = 0; k < keywords; ++k) {
        bool used = false;
        for (Py_ssize_t i = positional; i < count && !used; ++i) {
            used = filled_by[i] == k;
        }
        if (used) {
            continue;
        }
        PyObject* keyword = PyTuple_GET_ITEM(kwnames, k);
        bool names_any = false;
        for (Py_ssize_t i = 0; i < count && !names_any; ++i) {
            names_any = names_parameter(keyword, signature.parameters[i]);
        }
        PyErr_Format(PyExc_TypeError,
                     names_any ? "%s() got multiple values for keyword argument '%U'"
                               : "%s() got an unexpected keyword argument '%U'",
                     signature.name, keyword);
        raise_set();
    }
}

}  // namespace pyext
