// `with manager as value: body(value)`: the context manager protocol on any object, so a
// file is closed however the block ends, and an exception of the block reaches `__exit__`.
#pragma once

#include "installer/handled_exception.hpp"
#include "pyext/error.hpp"
#include "pyext/ops.hpp"

namespace installer {

namespace detail {

// The special method looked up on the type, as the `with` statement does. The lookup may run
// code that gives the manager another class, so the type is held while it is searched.
inline pyext::Owned context_method(pyext::Borrowed manager, const char* name, const char* missing)
{
    const pyext::Owned type = pyext::Owned::from_borrowed(reinterpret_cast<PyObject*>(Py_TYPE(manager.get())));
    pyext::Owned method = pyext::getattr_optional(type, name);
    if (!method) {
        PyErr_Format(PyExc_TypeError, "'%.200s' object does not support the context manager protocol%s",
                     Py_TYPE(manager.get())->tp_name, missing);
        pyext::raise_set();
    }
    return method;
}

}  // namespace detail

template <class Body>
void with_block(pyext::Borrowed manager, Body&& body)
{
    pyext::Owned enter = detail::context_method(manager, "__enter__", "");
    pyext::Owned exit = detail::context_method(manager, "__exit__", " (missed __exit__ method)");
    pyext::Owned value = pyext::call(enter, manager);
    try {
        body(pyext::Borrowed(value));
    } catch (const pyext::ErrorAlreadySet&) {
        pyext::Owned error = pyext::Owned::steal(PyErr_GetRaisedException());
        pyext::Owned traceback = pyext::Owned::steal(PyException_GetTraceback(error.get()));
        if (!traceback) {
            traceback = pyext::none();
        }
        bool suppressed = false;
        {
            HandledException handling(error);
            pyext::Owned type = pyext::Owned::from_borrowed(reinterpret_cast<PyObject*>(Py_TYPE(error.get())));
            suppressed = pyext::truth(pyext::call(exit, manager, type, error, traceback));
        }
        if (suppressed) {
            return;
        }
        PyErr_SetRaisedException(error.release());
        throw;
    }
    pyext::call(exit, manager, pyext::none(), pyext::none(), pyext::none());
}

}  // namespace installer
