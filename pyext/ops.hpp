// The Python operations that the strategy code is written in, one throwing call each, so
// that a C++ expression reads like the Python it stands for: `sub(balance, bet_amount)` is
// `balance - bet_amount` on the objects themselves, whatever their types.
#pragma once

#include "pyext/error.hpp"

#include <array>
#include <type_traits>
#include <utility>

namespace pyext {

inline Owned add(Borrowed a, Borrowed b) { return require(PyNumber_Add(a.get(), b.get())); }
inline Owned sub(Borrowed a, Borrowed b) { return require(PyNumber_Subtract(a.get(), b.get())); }
inline Owned mul(Borrowed a, Borrowed b) { return require(PyNumber_Multiply(a.get(), b.get())); }
inline Owned truediv(Borrowed a, Borrowed b) { return require(PyNumber_TrueDivide(a.get(), b.get())); }
inline Owned floordiv(Borrowed a, Borrowed b) { return require(PyNumber_FloorDivide(a.get(), b.get())); }
inline Owned mod(Borrowed a, Borrowed b) { return require(PyNumber_Remainder(a.get(), b.get())); }

// `a -= b`: the in-place operation, which a type may define apart from `a - b`.
inline Owned isub(Borrowed a, Borrowed b) { return require(PyNumber_InPlaceSubtract(a.get(), b.get())); }

// `int(x)`: truncation toward zero for a float.
inline Owned to_int(Borrowed x) { return require(PyNumber_Long(x.get())); }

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

// `a == b` as the object the comparison returns, for code that uses it as a value.
inline Owned eq_value(Borrowed a, Borrowed b) { return require(PyObject_RichCompare(a.get(), b.get(), Py_EQ)); }

// `item in container`
inline bool contains(Borrowed container, Borrowed item)
{
    return require(PySequence_Contains(container.get(), item.get())) == 1;
}

inline Owned integer(long value) { return require(PyLong_FromLong(value)); }
inline Owned floating(double value) { return require(PyFloat_FromDouble(value)); }
inline Owned text(const char* value) { return require(PyUnicode_FromString(value)); }
inline Owned none() { return Owned::from_borrowed(Py_None); }

// `container[key]`
inline Owned getitem(Borrowed container, Borrowed key) { return require(PyObject_GetItem(container.get(), key.get())); }

// `len(object)`
inline Py_ssize_t length(Borrowed object)
{
    const Py_ssize_t size = PyObject_Length(object.get());
    if (size < 0) {
        raise_set();
    }
    return size;
}

// `sequence.index(item)`
inline Py_ssize_t index(Borrowed sequence, Borrowed item)
{
    const Py_ssize_t at = PySequence_Index(sequence.get(), item.get());
    if (at < 0) {
        raise_set();
    }
    return at;
}

// `iter(iterable)`, and its next item: empty when the iterator is exhausted.
inline Owned iterate(Borrowed iterable) { return require(PyObject_GetIter(iterable.get())); }
inline Owned next_item(Borrowed iterator)
{
    Owned item = Owned::steal(PyIter_Next(iterator.get()));
    if (!item && PyErr_Occurred()) {
        raise_set();
    }
    return item;
}

inline Owned getattr(Borrowed object, const char* name) { return require(PyObject_GetAttrString(object.get(), name)); }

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

// An argument of a call is either an object at hand or the code that computes it (a
// nullary callable returning Owned). Code runs only once the callable has been fetched and
// in the order the arguments are written, as Python evaluates `f.g(h(x), k(y))`: `f.g`
// first, then `h(x)`, then `k(y)`. Every call below goes through this one rule, so a call
// site states its order by writing a computed argument as `[&] { return h(x); }`.
template <class Argument>
Owned evaluate_argument(Argument&& argument)
{
    if constexpr (std::is_invocable_v<Argument&>) {
        return argument();
    } else {
        return Owned::from_borrowed(Borrowed(argument));
    }
}

// Each argument is held by a strong reference from its evaluation to the end of the call:
// a later argument's code may drop what a borrowed view of an earlier one pointed to.
template <std::size_t N>
struct HeldArguments {
    std::array<Owned, N> owned;
    std::array<PyObject*, N + 1> vector{};  // slot 0 free for PY_VECTORCALL_ARGUMENTS_OFFSET

    PyObject* const* positional() noexcept
    {
        for (std::size_t i = 0; i < N; ++i) {
            vector[i + 1] = owned[i].get();
        }
        return vector.data() + 1;
    }
};

template <class... Args>
HeldArguments<sizeof...(Args)> evaluate_arguments(Args&&... args)
{
    // A braced list is evaluated left to right.
    return {{evaluate_argument(std::forward<Args>(args))...}};
}

// `callable(*args)` with positional arguments only.
template <class... Args>
Owned call(Borrowed callable, Args&&... args)
{
    HeldArguments<sizeof...(Args)> held = evaluate_arguments(std::forward<Args>(args)...);
    return require(PyObject_Vectorcall(callable.get(), held.positional(),
                                       sizeof...(Args) | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
}

// `callable(*args, **{name: value})` with one keyword argument.
template <class Value, class... Args>
Owned call_with_keyword(Borrowed callable, const char* name, Value&& value, Args&&... args)
{
    HeldArguments<sizeof...(Args) + 1> held =
        evaluate_arguments(std::forward<Args>(args)..., std::forward<Value>(value));
    const Owned keyword = text(name);
    const Owned kwnames = require(PyTuple_Pack(1, keyword.get()));
    return require(PyObject_Vectorcall(callable.get(), held.positional(),
                                       sizeof...(Args) | PY_VECTORCALL_ARGUMENTS_OFFSET, kwnames.get()));
}

// `obj.name(*args)`: the method is looked up before any argument is computed.
template <class... Args>
Owned call_method(Borrowed object, const char* name, Args&&... args)
{
    const Owned method = getattr(object, name);
    return call(method, std::forward<Args>(args)...);
}

// `first, second = pair`, with the errors of Python's unpacking.
inline std::pair<Owned, Owned> unpack_pair(Borrowed pair)
{
    PyObject* object = pair.get();
    Owned iterator = Owned::steal(PyObject_GetIter(object));
    if (!iterator) {
        if (PyErr_ExceptionMatches(PyExc_TypeError) && Py_TYPE(object)->tp_iter == nullptr &&
            !PySequence_Check(object)) {
            PyErr_Format(PyExc_TypeError, "cannot unpack non-iterable %.200s object", Py_TYPE(object)->tp_name);
        }
        raise_set();
    }
    Owned first = next_item(iterator);
    Owned second = first ? next_item(iterator) : Owned();
    if (!second) {
        PyErr_Format(PyExc_ValueError, "not enough values to unpack (expected 2, got %d)", first ? 1 : 0);
        raise_set();
    }
    if (next_item(iterator)) {
        PyErr_SetString(PyExc_ValueError, "too many values to unpack (expected 2)");
        raise_set();
    }
    return {std::move(first), std::move(second)};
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
