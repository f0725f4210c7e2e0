#include "installer/write_page.hpp"

#include "installer/builtins.hpp"
#include "installer/replace_through_temporary.hpp"
#include "installer/rewrite_in_place.hpp"
#include "pyext/error.hpp"
#include "pyext/ops.hpp"

#include <optional>

namespace installer {
namespace {

using pyext::Borrowed;
using pyext::Owned;

Owned import(const char* name) { return pyext::require(PyImport_ImportModule(name)); }

// The bytes `open(path, "w").writelines(lines)` would write: the interpreter's default
// encoding and the platform's line ends. Made whole before anything is written, so that a
// line that is not a str, or that the encoding cannot take, fails with the page untouched.
Owned text_mode_bytes(Borrowed lines)
{
    const Owned io = import("io");
    const Owned buffer = pyext::call_method(io, "BytesIO");
    const Owned text = pyext::call_method(io, "TextIOWrapper", buffer);
    pyext::call_method(text, "writelines", lines);
    pyext::call_method(text, "flush");
    return pyext::call_method(buffer, "getvalue");
}

bool is_single_regular_file(Borrowed status)
{
    const Owned stat = import("stat");
    const Owned is_regular = pyext::call_method(stat, "S_ISREG", [&] { return pyext::getattr(status, "st_mode"); });
    return pyext::truth(is_regular) && pyext::eq(pyext::getattr(status, "st_nlink"), pyext::integer(1));
}

}  // namespace

// Python equivalent:
//
//     open(file_path, "r+b").close()    # a page we may not write is refused, as "w" would refuse it
//     content = <lines as open(file_path, "w").writelines would write them>
//     status = os.stat(file_path)
//     if <a regular file with no other hard link>:
//         outcome = replace_through_temporary(file_path, content, status, page)
//         if outcome is not None:
//             return outcome
//     return rewrite_in_place(file_path, content, page)
//
// A page with another hard link is rewritten in place so that every name sees the patch; so
// is a page that cannot be replaced by a copy beside it.
WriteOutcome write_page(Borrowed file_path, Borrowed lines, const PageSnapshot& page)
{
    pyext::call_method(pyext::call(builtin(Builtin::open), file_path, pyext::text("r+b")), "close");
    const Owned content = text_mode_bytes(lines);
    const Owned status = pyext::call_method(import("os"), "stat", file_path);
    if (is_single_regular_file(status)) {
        if (const std::optional<WriteOutcome> outcome = replace_through_temporary(file_path, content, status, page)) {
            return *outcome;
        }
    }
    return rewrite_in_place(file_path, content, page);
}

}  // namespace installer
