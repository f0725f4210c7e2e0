/*
 * Checks the lucky number before a run touches the table: a non-int or a bool raises TypeError,
 * and an int outside 1 to 36 raises ValueError, including one too large for a long.
 */
#include "strategy/lucky_number.hpp"

#include "pyext/error.hpp"

namespace velmora {

void require_lucky_number(pyext::Borrowed number)
{
    PyObject* value = number.get();
    if (!PyLong_Check(value) || PyBool_Check(value)) {
        PyErr_Format(PyExc_TypeError, "the lucky number must be an int from 1 to 36, got %R", value);
        pyext::raise_set();
    }
    int overflow = 0;
    const long pocket = PyLong_AsLongAndOverflow(value, &overflow);
    // A failed conversion other than overflow keeps the error Python already set.
    if (pocket == -1 && PyErr_Occurred()) {
        pyext::raise_set();
    }
    if (overflow != 0 || pocket < 1 || pocket > 36) {
        PyErr_Format(PyExc_ValueError, "the lucky number must be an int from 1 to 36, got %R", value);
        pyext::raise_set();
    }
}

}  // namespace velmora
