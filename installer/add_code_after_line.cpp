#include "installer/add_code_after_line.hpp"

#include "installer/builtins.hpp"
#include "installer/handled_exception.hpp"
#include "installer/page_journal.hpp"
#include "installer/page_snapshot.hpp"
#include "installer/regular_page.hpp"
#include "installer/write_page.hpp"
#include "pyext/error.hpp"
#include "pyext/ops.hpp"

namespace installer {
namespace {

using pyext::Borrowed;
using pyext::Owned;

Owned format_plain(Borrowed value)
{
    Owned empty = pyext::text("");
    return pyext::require(PyObject_Format(value.get(), empty.get()));
}

// Whether `code_to_add` already stands right after the target line's own text, that is
// whether an earlier run left the page patched. `new_lines` holds the scanned page with the
// insertion at `inserted_at`; `line_end` is what was stripped from the target line.
// A `code_to_add` that is not a str cannot stand in a page, and is left for the write to
// reject. An empty one stands everywhere, but inserting it still changes the page: the
// target line loses its line end and the next line joins it.
bool already_patched(Borrowed new_lines, Py_ssize_t inserted_at, Borrowed line_end, Borrowed code_to_add)
{
    if (!PyUnicode_Check(code_to_add.get()) || PyUnicode_GET_LENGTH(code_to_add.get()) == 0) {
        return false;
    }
    // "".join([line_end] + new_lines[inserted_at + 1:]).startswith(code_to_add)
    Owned following = pyext::require(PyList_GetSlice(new_lines.get(), inserted_at + 1, PY_SSIZE_T_MAX));
    pyext::require(PyList_Insert(following.get(), 0, line_end.get()));
    Owned text = pyext::require(PyUnicode_Join(pyext::text("").get(), following.get()));
    const Py_ssize_t starts_with = PyUnicode_Tailmatch(text.get(), code_to_add.get(), 0, PY_SSIZE_T_MAX, -1);
    return pyext::require(static_cast<int>(starts_with)) == 1;
}

// A page that another writer keeps changing while it is patched is left to that writer
// after this many reads.
constexpr int tries_while_the_page_changes = 3;

// Python equivalent of the guarded part:
//
//     refuse_unless_regular(file_path)
//     repair_interrupted_rewrite(file_path)
//     for tries in range(TRIES):
//         lines = read_page(file_path).lines     # with open(file_path, "r") as file: ... file.readlines()
//         new_lines = []
//         found = False
//         for line in lines:
//             new_lines.append(line)
//             if target_line in line and not found:
//                 if line.endswith("\n"):
//                     new_lines[-1] = line.rstrip("\n")
//                 new_lines.append(code_to_add)
//                 found = True
//         if not found:
//             print(f"Target line '{target_line}' not found in file. Code not added.")
//             return
//         if <code_to_add already follows the target line>:
//             return
//         if <new_lines written over the file, all or nothing> is not PAGE_CHANGED:
//             return
//     raise OSError(f"{file_path!r} kept changing while it was patched; ...")
void patch(Borrowed file_path, Borrowed code_to_add, Borrowed target_line)
{
    refuse_unless_regular(file_path);
    // A page that an interrupted rewrite left half-written is whole again before it is read.
    repair_interrupted_rewrite(file_path);
    for (int tries = 0; tries < tries_while_the_page_changes; ++tries) {
        const PageSnapshot page = read_page(file_path);

        const Owned newline = pyext::text("\n");
        Owned new_lines = pyext::new_list();
        bool found = false;
        Py_ssize_t inserted_at = -1;
        Owned line_end;

        const Owned iterator = pyext::iterate(page.lines);
        while (const Owned line = pyext::next_item(iterator)) {
            pyext::append(new_lines, line);
            if (pyext::contains(line, target_line) && !found) {
                line_end = pyext::text("");
                if (pyext::truth(pyext::call_method(line, "endswith", newline))) {
                    Owned stripped = pyext::call_method(line, "rstrip", newline);
                    const Py_ssize_t kept = pyext::length(stripped);
                    line_end = pyext::require(PySequence_GetSlice(line.get(), kept, PY_SSIZE_T_MAX));
                    const Py_ssize_t last = PyList_GET_SIZE(new_lines.get()) - 1;
                    pyext::require(PyList_SetItem(new_lines.get(), last, stripped.release()));
                }
                pyext::append(new_lines, code_to_add);
                inserted_at = PyList_GET_SIZE(new_lines.get()) - 1;
                found = true;
            }
        }
        if (!found) {
            print_line(pyext::require(PyUnicode_FromFormat("Target line '%U' not found in file. Code not added.",
                                                           format_plain(target_line).get())));
            return;
        }
        if (already_patched(new_lines, inserted_at, line_end, code_to_add)) {
            return;
        }
        if (write_page(file_path, new_lines, page) == WriteOutcome::written) {
            return;
        }
    }
    PyErr_Format(PyExc_OSError, "%R kept changing while it was patched; it is left as the other writer made it",
                 file_path.get());
    pyext::raise_set();
}

// The exception as the error line shows it: its text, or its class's name where the text is
// empty (a MemoryError has none), so that the line always says what went wrong.
Owned reason_of(Borrowed error)
{
    Owned reason = format_plain(error);
    if (PyUnicode_GET_LENGTH(reason.get()) == 0) {
        reason = pyext::require(PyType_GetName(Py_TYPE(error.get())));
    }
    return reason;
}

// def add_code_after_line(file_path, code_to_add, target_line):
//     try:
//         <patch>
//     except Exception as e:
//         print(f"An error occurred: {format(e, '') or type(e).__name__}")
Owned add_code_after_line_impl(Borrowed file_path, Borrowed code_to_add, Borrowed target_line)
{
    try {
        patch(file_path, code_to_add, target_line);
    } catch (const pyext::ErrorAlreadySet&) {
        if (!PyErr_ExceptionMatches(PyExc_Exception)) {
            throw;
        }
        Owned error = Owned::steal(PyErr_GetRaisedException());
        HandledException handling(error);
        print_line(pyext::require(PyUnicode_FromFormat("An error occurred: %U", reason_of(error).get())));
    }
    return pyext::none();
}

constexpr const char* parameters[] = {"file_path", "code_to_add", "target_line"};

}  // namespace

const pyext::Signature add_code_after_line_signature =
    pyext::signature_for<add_code_after_line_impl>("add_code_after_line", "add_code_after_line", parameters);

}  // namespace installer
