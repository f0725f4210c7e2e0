#include "installer/rewrite_in_place.hpp"

#include "installer/builtins.hpp"
#include "installer/file_steps.hpp"
#include "installer/handled_exception.hpp"
#include "installer/page_journal.hpp"
#include "installer/with_block.hpp"
#include "installer/write_all.hpp"
#include "pyext/error.hpp"
#include "pyext/ops.hpp"

namespace installer {
namespace {

using pyext::Borrowed;
using pyext::Owned;

// page.seek(0); page.readall()
Owned read_from_start(Borrowed page)
{
    pyext::call_method(page, "seek", pyext::integer(0));
    return pyext::call_method(page, "readall");
}

// The error of a rewrite that another writer crossed: its saved original stays for the next
// patch, which puts it back if the page is neither the original nor the whole patch.
[[noreturn]] void raise_changed_while_rewritten(Borrowed file_path, Borrowed saved)
{
    const Owned saved_name = pyext::call_method(import("os"), "fsdecode", saved);
    PyErr_Format(PyExc_OSError, "%R changed while it was rewritten in place; its original is kept in %R",
                 file_path.get(), saved_name.get());
    pyext::raise_set();
}

}  // namespace

// Python equivalent:
//
//     with open(file_path, "r+b", buffering=0) as page:   # nothing is emptied before the write
//         original = page.readall()
//         if not (same_file_as_read(read, file_path) and same_text_as_read(read, original)):
//             return PAGE_CHANGED
//         saved = save_original(file_path, os.fstat(page.fileno()), original, content)
//         if not (<page.readall() from the start> == original and same_file_as_read(read, file_path)):
//             drop_original(saved)
//             return PAGE_CHANGED
//         try:
//             <write content from the start, cut the file after it, fsync>
//         except OSError as error:
//             try:
//                 <write original from the start, cut the file after it, fsync>
//                 drop_original(saved)
//             except OSError:
//                 pass                                     # the next patch puts it back
//             raise OSError(error.errno, error.strerror, file_path)
//         if <page.readall() from the start> != content:
//             raise OSError(f"{file_path!r} changed while it was rewritten in place; ...")
//         drop_original(saved)
//     return WRITTEN
//
// The page is not emptied first, as the mode "w" would: the new text only grows it, and
// writing the original back needs no room the page did not already have. The original is
// saved whole before the first byte of the page is written, so that a rewrite cut off
// anywhere (a kill leaves no chance to write it back here) is undone by the next patch.
// The page is looked at again once its original is saved (a save waits for the disk) and
// once it is rewritten, since another writer may have edited it meanwhile.
WriteOutcome rewrite_in_place(Borrowed file_path, Borrowed content, const PageSnapshot& read)
{
    WriteOutcome outcome = WriteOutcome::written;
    const Owned page_file =
        pyext::require(PyObject_CallFunction(builtin(Builtin::open).get(), "Osi", file_path.get(), "r+b", 0));
    with_block(page_file, [&](Borrowed page) {
        const Owned os = import("os");
        const Owned original = pyext::call_method(page, "readall");
        if (!same_file_as_read(read, file_path) || !same_text_as_read(read, original)) {
            outcome = WriteOutcome::page_changed;
            return;
        }
        const Owned saved = save_original(
            file_path, pyext::call_method(os, "fstat", [&] { return pyext::call_method(page, "fileno"); }), original,
            content);
        // Its name still leading to this file is checked last, right before the first byte is written.
        if (!pyext::eq(read_from_start(page), original) || !same_file_as_read(read, file_path)) {
            drop_original(saved);
            outcome = WriteOutcome::page_changed;
            return;
        }
        try {
            overwrite_and_sync(os, page, content);
        } catch (const pyext::ErrorAlreadySet&) {
            if (!PyErr_ExceptionMatches(PyExc_OSError)) {
                throw;
            }
            const Owned error = Owned::steal(PyErr_GetRaisedException());
            {
                HandledException handling(error);
                if (attempt([&] { overwrite_and_sync(os, page, original); })) {
                    drop_original(saved);
                }
                raise_naming_the_page(error, file_path);
            }
        }
        if (!pyext::eq(read_from_start(page), content)) {
            raise_changed_while_rewritten(file_path, saved);
        }
        drop_original(saved);
    });
    return outcome;
}

}  // namespace installer
