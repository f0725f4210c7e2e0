#include "installer/replace_file.hpp"

#include "installer/builtins.hpp"
#include "installer/handled_exception.hpp"
#include "installer/with_block.hpp"
#include "pyext/error.hpp"
#include "pyext/ops.hpp"

namespace installer {
namespace {

using pyext::Borrowed;
using pyext::Owned;

Owned import(const char* name) { return pyext::require(PyImport_ImportModule(name)); }

// "." + name + ".", in the type of `name`, since the temporary file's name must match
// the type of the directory it is made in (str or bytes).
Owned hidden_prefix(Borrowed name)
{
    Owned dot = PyBytes_Check(name.get()) ? pyext::require(PyBytes_FromString(".")) : pyext::text(".");
    return pyext::add(pyext::add(dot, name), dot);
}

// os.remove(temporary), where a file that cannot be removed is no reason to hide the
// error that made the removal necessary.
void remove_quietly(Borrowed os, Borrowed temporary)
{
    try {
        pyext::call_method(os, "remove", temporary);
    } catch (const pyext::ErrorAlreadySet&) {
        if (!PyErr_ExceptionMatches(PyExc_OSError)) {
            throw;
        }
        PyErr_Clear();
    }
}

}  // namespace

// Python equivalent:
//
//     open(file_path, "a").close()      # a page we may not write is refused as "w" would be
//     mode = os.stat(file_path).st_mode & 0o7777
//     path = os.path.realpath(file_path)   # a linked page keeps its link
//     directory, name = os.path.split(path)
//     fd, temporary = tempfile.mkstemp(None, "." + name + ".", directory)
//     os.close(fd)
//     try:
//         with open(temporary, "w") as file:
//             file.writelines(lines)
//         os.chmod(temporary, mode)
//         os.replace(temporary, path)
//     except BaseException:
//         try:
//             os.remove(temporary)
//         except OSError:
//             pass
//         raise
//
// The temporary file is opened by name with the same `open` and mode as the page itself
// would be, so the text is encoded and its line ends translated exactly as an in-place
// write would do.
void replace_file_text(Borrowed file_path, Borrowed lines)
{
    const Borrowed open = builtin(Builtin::open);
    const Owned os = import("os");
    const Owned os_path = pyext::getattr(os, "path");
    const Owned tempfile = import("tempfile");

    pyext::call_method(pyext::call(open, file_path, pyext::text("a")), "close");

    const Owned status = pyext::call_method(os, "stat", file_path);
    const Owned permission_bits = pyext::integer(07777);
    const Owned mode = pyext::require(PyNumber_And(pyext::getattr(status, "st_mode").get(), permission_bits.get()));

    const Owned path = pyext::call_method(os_path, "realpath", file_path);
    const Owned parts = pyext::call_method(os_path, "split", path);
    const Owned directory = pyext::require(PySequence_GetItem(parts.get(), 0));
    const Owned name = pyext::require(PySequence_GetItem(parts.get(), 1));

    const Owned made = pyext::call_method(tempfile, "mkstemp", pyext::none(), hidden_prefix(name), directory);
    const Owned descriptor = pyext::require(PySequence_GetItem(made.get(), 0));
    const Owned temporary = pyext::require(PySequence_GetItem(made.get(), 1));

    try {
        pyext::call_method(os, "close", descriptor);
        with_block(pyext::call(open, temporary, pyext::text("w")),
                   [&](Borrowed file) { pyext::call_method(file, "writelines", lines); });
        pyext::call_method(os, "chmod", temporary, mode);
        pyext::call_method(os, "replace", temporary, path);
    } catch (const pyext::ErrorAlreadySet&) {
        Owned error = Owned::steal(PyErr_GetRaisedException());
        {
            HandledException handling(error);
            remove_quietly(os, temporary);
        }
        PyErr_SetRaisedException(error.release());
        throw;
    }
}

}  // namespace installer
