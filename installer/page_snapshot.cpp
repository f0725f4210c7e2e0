#include "installer/page_snapshot.hpp"

#include "installer/builtins.hpp"
#include "installer/file_steps.hpp"
#include "installer/regular_page.hpp"
#include "installer/with_block.hpp"
#include "pyext/error.hpp"
#include "pyext/ops.hpp"

namespace installer {
namespace {

using pyext::Borrowed;
using pyext::Owned;

Owned identity(Borrowed status)
{
    return pyext::tuple_of(pyext::getattr(status, "st_dev"), pyext::getattr(status, "st_ino"),
                           pyext::getattr(status, "st_size"), pyext::getattr(status, "st_mtime_ns"));
}

// Runs `check`; an exception of the class `kind` counts as a change.
template <class Check>
bool unless_raises(PyObject* kind, Check&& check)
{
    try {
        return check();
    } catch (const pyext::ErrorAlreadySet&) {
        if (!PyErr_ExceptionMatches(kind)) {
            throw;
        }
        PyErr_Clear();
        return false;
    }
}

}  // namespace

PageSnapshot read_page(Borrowed file_path)
{
    PageSnapshot snapshot;
    with_block(pyext::call(builtin(Builtin::open), file_path, pyext::text("r")), [&](Borrowed file) {
        // The descriptor's own status: a page swapped for a device after it was looked up by
        // name is refused here, before the first read.
        const Owned status =
            pyext::call_method(import("os"), "fstat", [&] { return pyext::call_method(file, "fileno"); });
        refuse_unless_regular(file_path, status);
        snapshot.file = identity(status);
        snapshot.lines = pyext::call_method(file, "readlines");
    });
    return snapshot;
}

bool same_file_as_read(const PageSnapshot& snapshot, Borrowed path)
{
    return unless_raises(PyExc_OSError, [&] {
        return pyext::eq(identity(pyext::call_method(import("os"), "stat", path)), snapshot.file);
    });
}

// io.TextIOWrapper(io.BytesIO(data)).readlines() == snapshot.lines: the decoding and line
// ends of open(path, "r"); text that no longer decodes has changed.
bool same_text_as_read(const PageSnapshot& snapshot, Borrowed data)
{
    return unless_raises(PyExc_ValueError, [&] {
        const Owned io = import("io");
        const Owned text =
            pyext::call_method(io, "TextIOWrapper", [&] { return pyext::call_method(io, "BytesIO", data); });
        return pyext::eq(pyext::call_method(text, "readlines"), snapshot.lines);
    });
}

bool page_still_as_read(const PageSnapshot& snapshot, Borrowed path)
{
    if (!same_file_as_read(snapshot, path)) {
        return false;
    }
    Owned data;
    return attempt([&] { data = read_all(path); }) && same_text_as_read(snapshot, data);
}

}  // namespace installer
