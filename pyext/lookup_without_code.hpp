// Dictionary reads that cannot run Python code. A lookup compares the name with every stored
// key of the same hash, and a key that is not an exact str compares through its own `__eq__`,
// which may do anything: drop the last reference to an object the caller is looking at, or
// change what the caller is about to check. When every key is an exact str, the comparison is
// the str's own and nothing runs. Code that must decide something from several reads, with
// nothing changing in between, reads through these and treats "cannot tell" as a no.
#pragma once

#include "pyext/error.hpp"
#include "pyext/ops.hpp"

#include <optional>

namespace pyext {

// `dict.get(name)` as a strong reference (empty when absent), or nothing when the dictionary
// is not a plain dict or holds a key that is not an exact str, so that the read could run code.
inline std::optional<Owned> item_without_code(PyObject* dict, const char* name)
{
    if (dict == nullptr || !PyDict_CheckExact(dict)) {
        return std::nullopt;
    }
    Py_ssize_t position = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    while (PyDict_Next(dict, &position, &key, &value)) {
        if (!PyUnicode_CheckExact(key)) {
            return std::nullopt;
        }
    }
    const Owned wanted = text(name);
    PyObject* found = PyDict_GetItemWithError(dict, wanted.get());
    if (found == nullptr && PyErr_Occurred()) {
        raise_set();
    }
    return Owned::from_borrowed(found);
}

}  // namespace pyext
