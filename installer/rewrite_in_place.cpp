#include "installer/rewrite_in_place.hpp"

#include "installer/builtins.hpp"
#include "installer/handled_exception.hpp"
#include "installer/with_block.hpp"
#include "installer/write_all.hpp"
#include "pyext/error.hpp"
#include "pyext/ops.hpp"

namespace installer {
namespace {

using pyext::Borrowed;
using pyext::Owned;

// From the start of the file: every byte of `data`, then the end of the file right after them.
void overwrite(Borrowed page, Borrowed data)
{
    pyext::call_method(page, "seek", pyext::integer(0));
    write_all(data, [&](Borrowed chunk) { return pyext::call_method(page, "write", chunk); });
    pyext::call_method(page, "truncate");
}

// The write's OSError, raised again with the page's name, as open() names the file it fails on.
[[noreturn]] void raise_naming_the_page(Borrowed error, Borrowed file_path)
{
    const Owned number = pyext::getattr(error, "errno");
    const Owned reason = pyext::getattr(error, "strerror");
    if (number.get() == Py_None) {
        PyErr_SetRaisedException(Owned::from_borrowed(error).release());
        pyext::raise_set();
    }
    const Owned named = pyext::call(PyExc_OSError, number, reason, file_path);
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(named.get())), named.get());
    pyext::raise_set();
}

}  // namespace

// Python equivalent:
//
//     with open(file_path, "r+b", buffering=0) as page:   # nothing is emptied before the write
//         original = page.readall()
//         try:
//             <write content from the start, cut the file after it>
//         except OSError as error:
//             try:
//                 <write original from the start, cut the file after it>
//             except OSError:
//                 pass
//             raise OSError(error.errno, error.strerror, file_path)
//
// The page is not emptied first, as the mode "w" would: the new text only grows it, and
// writing the original back needs no room the page did not already have.
void rewrite_in_place(Borrowed file_path, Borrowed content)
{
    const Owned page_file =
        pyext::require(PyObject_CallFunction(builtin(Builtin::open).get(), "Osi", file_path.get(), "r+b", 0));
    with_block(page_file, [&](Borrowed page) {
        const Owned original = pyext::call_method(page, "readall");
        try {
            overwrite(page, content);
        } catch (const pyext::ErrorAlreadySet&) {
            if (!PyErr_ExceptionMatches(PyExc_OSError)) {
                throw;
            }
            const Owned error = Owned::steal(PyErr_GetRaisedException());
            {
                HandledException handling(error);
                try {
                    overwrite(page, original);
                } catch (const pyext::ErrorAlreadySet&) {
                    if (!PyErr_ExceptionMatches(PyExc_OSError)) {
                        throw;
                    }
                    PyErr_Clear();
                }
                raise_naming_the_page(error, file_path);
            }
        }
    });
}

}  // namespace installer
