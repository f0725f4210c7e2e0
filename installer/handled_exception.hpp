// Marks an exception as the one being handled for the life of the guard, as an `except`
// clause does, so that an exception raised meanwhile (by the handler's own print, by a
// context manager's `__exit__`, by a clean-up) gets it as its `__context__`.
#pragma once

#include "pyext/ref.hpp"

namespace installer {

class HandledException {
public:
    explicit HandledException(pyext::Borrowed exception) : previous_(pyext::Owned::steal(PyErr_GetHandledException()))
    {
        PyErr_SetHandledException(exception.get());
    }
    ~HandledException() { PyErr_SetHandledException(previous_.get()); }

    HandledException(const HandledException&) = delete;
    HandledException& operator=(const HandledException&) = delete;

private:
    pyext::Owned previous_;
};

}  // namespace installer
