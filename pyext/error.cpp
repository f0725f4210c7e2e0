#include "pyext/error.hpp"

#include <exception>

namespace pyext {

void raise(PyObject* type, const char* message)
{
    PyErr_SetString(type, message);
    throw ErrorAlreadySet{};
}

namespace detail {

// Called from inside a catch handler: rethrows to learn what was caught.
void set_error_from_unknown_exception() noexcept
{
    try {
        throw;
    } catch (const ErrorAlreadySet&) {
        if (!PyErr_Occurred()) {
            PyErr_SetString(PyExc_SystemError, "error return without exception set");
        }
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& error) {
        PyErr_SetString(PyExc_SystemError, error.what());
    } catch (...) {
        PyErr_SetString(PyExc_SystemError, "unknown C++ exception");
    }
}

}  // namespace detail
}  // namespace pyext
