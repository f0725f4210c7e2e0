// One error path. Every failing C API call becomes a throw of `ErrorAlreadySet` (the Python
// exception is already set in the thread state); every entry point CPython calls converts
// it back to NULL or -1 in `boundary`. No C++ exception ever leaves through an entry point,
// save the unwinding of a cancelled thread.
#pragma once

#include "pyext/ref.hpp"

#include <new>

#if defined(__GLIBCXX__)
#include <cxxabi.h>
#endif

namespace pyext {

struct ErrorAlreadySet {};

// A new reference, or the throw when the call failed.
inline Owned require(PyObject* new_reference)
{
    if (new_reference == nullptr) {
        throw ErrorAlreadySet{};
    }
    return Owned::steal(new_reference);
}

// A status or truth value, or the throw when the call returned -1.
inline int require(int status)
{
    if (status == -1) {
        throw ErrorAlreadySet{};
    }
    return status;
}

// Sets `type` with `message` and throws.
[[noreturn]] void raise(PyObject* type, const char* message);

// Throws with whatever PyErr_Format (or another setter) just set; for use right after one.
[[noreturn]] inline void raise_set() { throw ErrorAlreadySet{}; }

namespace detail {
void set_error_from_unknown_exception() noexcept;

// Cancelling a thread unwinds its stack with an exception of its own; a handler that
// swallows it aborts the process, so the boundaries let it pass. Other libraries have none.
#if defined(__GLIBCXX__)
using ForcedUnwind = abi::__forced_unwind;
#else
struct ForcedUnwind {};
#endif
}  // namespace detail

// Runs `body` and hands its result to C: the new reference, or NULL with an exception set.
template <class Body>
PyObject* boundary(Body&& body)
{
    try {
        return body().release();
    } catch (const detail::ForcedUnwind&) {
        throw;
    } catch (...) {
        detail::set_error_from_unknown_exception();
        return nullptr;
    }
}

// The same for slots that report 0 or -1.
template <class Body>
int boundary_status(Body&& body)
{
    try {
        body();
        return 0;
    } catch (const detail::ForcedUnwind&) {
        throw;
    } catch (...) {
        detail::set_error_from_unknown_exception();
        return -1;
    }
}

}  // namespace pyext
