#include "installer/replace_through_temporary.hpp"

#include "installer/file_steps.hpp"
#include "installer/handled_exception.hpp"
#include "installer/write_all.hpp"
#include "pyext/error.hpp"
#include "pyext/ops.hpp"

#include <string>

namespace installer {
namespace {

using pyext::Borrowed;
using pyext::Owned;

// `text` in the kind of `like` (str, or bytes for a page named by bytes), since the names
// of one directory must all be of one kind.
Owned same_kind(Borrowed os, Borrowed like, const std::string& text)
{
    Owned name = pyext::require(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
    if (PyBytes_Check(like.get())) {
        return pyext::call_method(os, "fsencode", name);
    }
    return name;
}

// The start of the names this page's new copies get: ".velmora-<digest of the page's name>-".
// Short whatever the page's name (a name may be up to 255 bytes), and the same in every
// process, so that the next patch of the page finds what an interrupted one left behind.
std::string copy_prefix(Borrowed os, Borrowed name)
{
    return std::string(".velmora-") + digest(pyext::call_method(os, "fsencode", name)) + "-";
}

constexpr const char* copy_suffix = ".tmp";

// The page's owner and group where the system has them, then its permission bits (in this
// order: a change of owner clears the set-id bits).
void keep_owner_and_mode(Borrowed os, Borrowed descriptor, Borrowed temporary, Borrowed status)
{
    const Owned uid = pyext::getattr(status, "st_uid");
    const Owned gid = pyext::getattr(status, "st_gid");
    if (const Owned fchown = pyext::getattr_optional(os, "fchown")) {
        const Owned own = pyext::call_method(os, "fstat", descriptor);
        if (pyext::ne(pyext::getattr(own, "st_uid"), uid) || pyext::ne(pyext::getattr(own, "st_gid"), gid)) {
            pyext::call(fchown, descriptor, uid, gid);
        }
    }
    const Owned mode = pyext::call_method(import("stat"), "S_IMODE", [&] { return pyext::getattr(status, "st_mode"); });
    if (const Owned fchmod = pyext::getattr_optional(os, "fchmod")) {
        pyext::call(fchmod, descriptor, mode);
    } else {
        pyext::call_method(os, "chmod", temporary, mode);
    }
}

}  // namespace

// Python equivalent:
//
//     path = os.path.realpath(file_path)       # a symlinked page keeps its link
//     directory, name = os.path.split(path)
//     prefix = ".velmora-" + <digest of name> + "-"
//     <remove what an interrupted patch left: entries of directory named prefix...".tmp">
//     temporary = os.path.join(directory, prefix + os.urandom(8).hex() + ".tmp")
//     try:
//         fd = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL | getattr(os, "O_BINARY", 0), 0o600)
//     except OSError:
//         return None                          # no copy can be made beside the page
//     replaced = changed = False
//     try:
//         <write all of content to fd>
//         <give it status's owner and group, then its permission bits>
//         os.fsync(fd)
//         os.close(fd); fd = None
//         changed = not page_still_as_read(page, path)
//         if not changed:
//             os.replace(temporary, path)
//             replaced = True
//     except OSError:
//         pass
//     finally:
//         if fd is not None: os.close(fd)
//         if not replaced: <remove temporary, as far as it can be>
//     return WRITTEN if replaced else PAGE_CHANGED if changed else None
std::optional<WriteOutcome> replace_through_temporary(Borrowed file_path, Borrowed content, Borrowed status,
                                                      const PageSnapshot& page)
{
    const Owned os = import("os");
    const Owned os_path = pyext::getattr(os, "path");
    const Owned path = pyext::call_method(os_path, "realpath", file_path);
    const auto [directory, name] = pyext::unpack_pair(pyext::call_method(os_path, "split", path));

    const std::string prefix_text = copy_prefix(os, name);
    const Owned prefix = same_kind(os, name, prefix_text);
    const Owned suffix = same_kind(os, name, copy_suffix);
    remove_leftovers(os, os_path, directory, prefix, suffix);

    const Owned random = pyext::call_method(pyext::call_method(os, "urandom", pyext::integer(8)), "hex");
    const char* const random_text = PyUnicode_AsUTF8(random.get());
    if (random_text == nullptr) {
        pyext::raise_set();
    }
    const Owned temporary = pyext::call_method(
        os_path, "join", directory, [&] { return same_kind(os, name, prefix_text + random_text + copy_suffix); });
    Owned flags = pyext::integer(0);
    for (const char* flag : {"O_WRONLY", "O_CREAT", "O_EXCL", "O_BINARY"}) {
        if (const Owned value = pyext::getattr_optional(os, flag)) {
            flags = pyext::require(PyNumber_Or(flags.get(), value.get()));
        }
    }
    Owned descriptor;
    if (!attempt([&] { descriptor = pyext::call_method(os, "open", temporary, flags, pyext::integer(0600)); })) {
        return std::nullopt;
    }

    // The copy goes whenever it does not become the page.
    const auto discard = [&] {
        if (descriptor) {
            attempt([&] { pyext::call_method(os, "close", descriptor); });
        }
        attempt([&] { pyext::call_method(os, "remove", temporary); });
    };
    bool replaced = false;
    bool changed = false;
    try {
        attempt([&] {
            write_all(content, [&](Borrowed chunk) { return pyext::call_method(os, "write", descriptor, chunk); });
            keep_owner_and_mode(os, descriptor, temporary, status);
            pyext::call_method(os, "fsync", descriptor);
            const Owned closing = std::move(descriptor);
            pyext::call_method(os, "close", closing);
            // Checked as late as it can be: an edit made since the page was read would be
            // undone by the move. The patch starts again from the new text instead.
            changed = !page_still_as_read(page, path);
            if (!changed) {
                pyext::call_method(os, "replace", temporary, path);
                replaced = true;
            }
        });
    } catch (const pyext::ErrorAlreadySet&) {
        // Not an OSError (an interrupt): it goes on to the caller once the copy is gone.
        Owned error = Owned::steal(PyErr_GetRaisedException());
        {
            HandledException handling(error);
            discard();
        }
        PyErr_SetRaisedException(error.release());
        throw;
    }
    if (replaced) {
        return WriteOutcome::written;
    }
    discard();
    if (changed) {
        return WriteOutcome::page_changed;
    }
    return std::nullopt;
}

}  // namespace installer
