#include "installer/regular_page.hpp"

#include "installer/file_steps.hpp"
#include "pyext/error.hpp"
#include "pyext/ops.hpp"

namespace installer {

using pyext::Borrowed;
using pyext::Owned;

// Python equivalent:
//
//     if not stat.S_ISREG(status.st_mode):
//         raise OSError(f"{file_path!r} is not a regular file but {<its kind>}; it is left unread")
void refuse_unless_regular(Borrowed file_path, Borrowed status)
{
    const Owned stat = import("stat");
    const Owned mode = pyext::getattr(status, "st_mode");
    const auto is = [&](const char* test) { return pyext::truth(pyext::call_method(stat, test, mode)); };
    if (is("S_ISREG")) {
        return;
    }
    struct Kind {
        const char* test;
        const char* name;
    };
    constexpr Kind kinds[] = {
        {"S_ISFIFO", "a named pipe"}, {"S_ISCHR", "a character device"}, {"S_ISBLK", "a block device"},
        {"S_ISDIR", "a directory"},   {"S_ISSOCK", "a socket"},
    };
    for (const Kind& kind : kinds) {
        if (is(kind.test)) {
            PyErr_Format(PyExc_OSError, "%R is not a regular file but %s; it is left unread", file_path.get(),
                         kind.name);
            pyext::raise_set();
        }
    }
    PyErr_Format(PyExc_OSError, "%R is not a regular file; it is left unread", file_path.get());
    pyext::raise_set();
}

// Python equivalent:
//
//     try:
//         status = os.stat(file_path)
//     except (OSError, TypeError, ValueError):
//         return                                  # open() names the problem
//     refuse_unless_regular(file_path, status)
void refuse_unless_regular(Borrowed file_path)
{
    Owned status;
    try {
        status = pyext::call_method(import("os"), "stat", file_path);
    } catch (const pyext::ErrorAlreadySet&) {
        if (!PyErr_ExceptionMatches(PyExc_OSError) && !PyErr_ExceptionMatches(PyExc_TypeError) &&
            !PyErr_ExceptionMatches(PyExc_ValueError)) {
            throw;
        }
        PyErr_Clear();
        return;
    }
    refuse_unless_regular(file_path, status);
}

}  // namespace installer
