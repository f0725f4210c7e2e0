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

using pyext::Borrowed;
using pyext::Owned;

// Python equivalent:
//
//     with open(file_path, "r+b", buffering=0) as page:   # nothing is emptied before the write
//         original = page.readall()
//         saved = save_original(file_path, os.fstat(page.fileno()), original, content)
//         try:
//             <write content from the start, cut the file after it, fsync>
//         except OSError as error:
//             try:
//                 <write original from the start, cut the file after it, fsync>
//                 drop_original(saved)
//             except OSError:
//                 pass                                     # the next patch puts it back
//             raise OSError(error.errno, error.strerror, file_path)
//         drop_original(saved)
//
// The page is not emptied first, as the mode "w" would: the new text only grows it, and
// writing the original back needs no room the page did not already have. The original is
// saved whole before the first byte of the page is written, so that a rewrite cut off
// anywhere (a kill leaves no chance to write it back here) is undone by the next patch.
void rewrite_in_place(Borrowed file_path, Borrowed content)
{
    const Owned page_file =
        pyext::require(PyObject_CallFunction(builtin(Builtin::open).get(), "Osi", file_path.get(), "r+b", 0));
    with_block(page_file, [&](Borrowed page) {
        const Owned os = import("os");
        const Owned original = pyext::call_method(page, "readall");
        const Owned saved = save_original(
            file_path, pyext::call_method(os, "fstat", [&] { return pyext::call_method(page, "fileno"); }), original,
            content);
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
        drop_original(saved);
    });
}

}  // namespace installer
