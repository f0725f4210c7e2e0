// The Python operations that the strategy code is written in, one throwing call each, so
// that a C++ expression reads like the Python it stands for: `sub(balance, bet_amount)` is
// `balance - bet_amount` on the objects themselves, whatever their types.
#pragma once

#include "pyext/error.hpp"

#include <array>

namespace pyext {

inline Owned add(Borrowed a, Borrowed b) { return require(PyNumber_Add(a.get(), b.get())); }
inline Owned sub(Borrowed a, Borrowed b) { return require(PyNumber_Subtract(a.get(), b.get())); }
inline Owned mul(Borrowed a, Borrowed b) { return require(PyNumber_Multiply(a.get(), b.get())); }

// A rich comparison judged by truth, as `if a < b:` does. Unlike PyObject_RichCompareBool
// it takes no identity shortcut, so `x == x` on a NaN is false, as in Python.
inline bool compare(Borrowed a, Borrowed b, int op)
{
    Owned outcome = require(PyObject_RichCompare(a.get(), b.get(), op));
    return require(PyObject_IsTrue(outcome.get())) == 1;
}
inline bool lt(Borrowed a, Borrowed b) { return compare(a, b, Py_LT); }
inline bool le(Borrowed a, Borrowed b) { return compare(a, b, Py_LE); }
inline bool eq(Borrowed a, Borrowed b) { return compare(a, b, Py_EQ); }
inline bool ne(Borrowed a, Borrowed b) { return compare(a, b, Py_NE); }
inline bool ge(Borrowed a, Borrowed b) { return compare(a, b, Py_GE); }

inline bool truth(Borrowed a) { return require(PyObject_IsTrue(a.get())) == 1; }

// `item in container`
inline bool contains(Borrowed container, Borrowed item)
{
    return require(PySequence_Contains(container.get(), item.get())) == 1;
}

inline Owned integer(long value) { return require(PyLong_FromLong(value)); }
inline Owned floating(double value) { return require(PyFloat_FromDouble(value)); }
inline Owned text(const char* value) { return require(PyUnicode_FromString(value)); }
inline Owned none() { return Owned::from_borrowed(Py_None); }
inline Owned boolean(bool value) { return Owned::from_borrowed(value ? Py_True : Py_False); }

inline Owned getattr(Borrowed object, const char* name)
{
    return require(PyObject_GetAttrString(object.get(), name));
}

// `getattr(object, name, <absent>)`: empty when the attribute does not exist
// (AttributeError); any other failure throws.
inline Owned getattr_optional(Borrowed object, const char* name)
{
    PyObject* value = PyObject_GetAttrString(object.get(), name);
    if (value == nullptr) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) {
            raise_set();
        }
        PyErr_Clear();
    }
    return Owned::steal(value);
}

// `callable(*args)` with positional arguments only.
template <class... Args>
Owned call(Borrowed callable, const Args&... args)
{
    std::array<PyObject*, sizeof...(Args) + 1> vector{nullptr, Borrowed(args).get()...};
    return require(PyObject_Vectorcall(callable.get(), vector.data() + 1,
                                       sizeof...(Args) | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
}

// `obj.name(*args)`
template <class... Args>
Owned call_method(Borrowed object, const char* name, const Args&... args)
{
    return call(getattr(object, name), args...);
}

inline Owned new_list() { return require(PyList_New(0)); }
inline void append(Borrowed list, Borrowed item) { require(PyList_Append(list.get(), item.get())); }

template <class... Items>
Owned list_of(const Items&... items)
{
    Owned list = new_list();
    (append(list, items), ...);
    return list;
}

template <class... Items>
Owned tuple_of(const Items&... items)
{
    return require(PyTuple_Pack(sizeof...(Items), Borrowed(items).get()...));
}

}  // namespace pyext
