#include "installer/page_journal.hpp"

#include "installer/builtins.hpp"
#include "installer/file_steps.hpp"
#include "installer/handled_exception.hpp"
#include "installer/with_block.hpp"
#include "installer/write_all.hpp"
#include "pyext/error.hpp"
#include "pyext/ops.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace installer {
namespace {

using pyext::Borrowed;
using pyext::Owned;

// A saved original is this line, then "<st_dev> <st_ino> <size> <digest> <size> <digest>\n":
// the page's file, the original's size and digest, the patch's; then the original bytes.
constexpr std::string_view magic = "velmora page original 1\n";

// The user's own directory under the system's temporary directory: this, then "-<uid>".
constexpr std::string_view private_folder_prefix = "velmora-pages";

Owned bytes_of(std::string_view text)
{
    return pyext::require(PyBytes_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
}

std::string_view view_of(Borrowed bytes)
{
    char* data = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_AsStringAndSize(bytes.get(), &data, &size) != 0) {
        pyext::raise_set();
    }
    return {data, static_cast<std::size_t>(size)};
}

std::string text_of(Borrowed number)
{
    const Owned text = pyext::require(PyObject_Str(number.get()));
    const char* utf8 = PyUnicode_AsUTF8(text.get());
    if (utf8 == nullptr) {
        pyext::raise_set();
    }
    return utf8;
}

// Where a saved original may go, or why it cannot go there.
struct Place {
    Owned path;
    std::string unusable;
};

// The reason an OSError gives, without its number or file name.
std::string strerror_of(Borrowed error)
{
    const Owned reason = pyext::getattr(error, "strerror");
    return text_of(reason.get() == Py_None ? error : Borrowed(reason));
}

struct Paths {
    Owned os = import("os");
    Owned os_path = pyext::getattr(os, "path");

    // os.fsencode(os.path.realpath(file_path)): the page's one name, whatever link it is reached by.
    Owned page(Borrowed file_path) const
    {
        return pyext::call_method(os, "fsencode", [&] { return pyext::call_method(os_path, "realpath", file_path); });
    }

    Owned join(Borrowed directory, Borrowed name) const { return pyext::call_method(os_path, "join", directory, name); }

    Owned directory_of(Borrowed path) const { return pyext::call_method(os_path, "dirname", path); }

    // The page's folder, as the replaced copies are named: ".velmora-<digest of the name>-original".
    Owned beside(Borrowed page) const
    {
        const auto [directory, name] = pyext::unpack_pair(pyext::call_method(os_path, "split", page));
        return join(directory, bytes_of(".velmora-" + digest(name) + "-original"));
    }

    // <temporary directory>/velmora-pages-<uid>/<digest of the page's path>.original, when that
    // directory is this user's own and no one else's to read or change; else why not. A system
    // with no usable temporary directory only lacks this place: the page's own folder may do.
    Place private_place(Borrowed page, bool create) const
    {
        const Owned tempfile = import("tempfile");
        Owned base;
        if (!attempt([&] {
                base = pyext::call_method(os, "fsencode", [&] { return pyext::call_method(tempfile, "gettempdir"); });
            })) {
            return {{}, "none is usable"};
        }
        const Owned getuid = pyext::getattr_optional(os, "getuid");
        const Owned uid = getuid ? pyext::call(getuid) : Owned();
        std::string name(private_folder_prefix);
        if (uid) {
            name += "-" + text_of(uid);
        }
        const Owned directory = join(base, bytes_of(name));
        if (create) {
            attempt([&] { pyext::call_method(os, "mkdir", directory, pyext::integer(0700)); });
        }
        const auto not_own = [&] {
            return Place{{}, text_of(pyext::call_method(os, "fsdecode", directory)) + " is not this user's own"};
        };
        Owned status;
        if (!attempt([&] { status = pyext::call_method(os, "lstat", directory); })) {
            return not_own();
        }
        const Owned mode = pyext::getattr(status, "st_mode");
        if (!pyext::truth(pyext::call_method(import("stat"), "S_ISDIR", mode))) {
            return not_own();
        }
        if (uid) {
            const Owned others = pyext::require(PyNumber_And(mode.get(), pyext::integer(077).get()));
            if (pyext::ne(pyext::getattr(status, "st_uid"), uid) || pyext::truth(others)) {
                return not_own();
            }
        }
        return {join(directory, bytes_of(digest(page) + ".original")), {}};
    }
};

// Writes header and body to `saved` and syncs it. A file cut off on the way is told from a
// whole one by the size and digest of the original in its header; the page is not touched
// before this returns, so such a file only ever stands beside an untouched page.
void write_saved(const Paths& paths, Borrowed saved, Borrowed header, Borrowed body)
{
    const Borrowed os = paths.os;
    Owned flags = pyext::integer(0);
    for (const char* flag : {"O_WRONLY", "O_CREAT", "O_TRUNC", "O_BINARY"}) {
        if (const Owned value = pyext::getattr_optional(os, flag)) {
            flags = pyext::require(PyNumber_Or(flags.get(), value.get()));
        }
    }
    Owned descriptor = pyext::call_method(os, "open", saved, flags, pyext::integer(0600));
    try {
        const auto write = [&](Borrowed chunk) { return pyext::call_method(os, "write", descriptor, chunk); };
        write_all(header, write);
        write_all(body, write);
        pyext::call_method(os, "fsync", descriptor);
        const Owned closing = std::move(descriptor);
        pyext::call_method(os, "close", closing);
    } catch (const pyext::ErrorAlreadySet&) {
        Owned error = Owned::steal(PyErr_GetRaisedException());
        {
            HandledException handling(error);
            if (descriptor) {
                attempt([&] { pyext::call_method(os, "close", descriptor); });
            }
            attempt([&] { pyext::call_method(os, "remove", saved); });
        }
        PyErr_SetRaisedException(error.release());
        throw;
    }
    sync_directory(os, paths.directory_of(saved));
}

struct Saved {
    std::string device;
    std::string inode;
    long long original_size = 0;
    std::string original_digest;
    long long patched_size = 0;
    std::string patched_digest;
    Owned original;
};

// The fields of a saved original; nothing for a file that is not one.
std::optional<Saved> parse(Borrowed data)
{
    const std::string_view text = view_of(data);
    if (text.substr(0, magic.size()) != magic) {
        return std::nullopt;
    }
    const std::size_t end = text.find('\n', magic.size());
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string header(text.substr(magic.size(), end - magic.size()));
    Saved saved;
    std::size_t at = 0;
    std::string fields[6];
    for (std::string& field : fields) {
        const std::size_t stop = std::min(header.find(' ', at), header.size());
        field = header.substr(at, stop - at);
        at = stop + 1;
    }
    const auto size_of = [](const std::string& field, long long& size) {
        char* stop = nullptr;
        size = std::strtoll(field.c_str(), &stop, 10);
        return !field.empty() && *stop == '\0' && size >= 0;
    };
    if (at != header.size() + 1 || !size_of(fields[2], saved.original_size) ||
        !size_of(fields[4], saved.patched_size)) {
        return std::nullopt;
    }
    saved.device = fields[0];
    saved.inode = fields[1];
    saved.original_digest = fields[3];
    saved.patched_digest = fields[5];
    saved.original = pyext::require(PySequence_GetSlice(data.get(), static_cast<Py_ssize_t>(end + 1), PY_SSIZE_T_MAX));
    // Cut off while it was being saved, before the page was touched.
    if (PyBytes_GET_SIZE(saved.original.get()) != saved.original_size ||
        digest(saved.original) != saved.original_digest) {
        return std::nullopt;
    }
    return saved;
}

// Whether a rewrite of this very file from `saved.original` to the saved patch could have
// left it so; then it is made whole again: the original back, unless the patch is complete.
// False, with nothing done, when there is no page: the saved original is then kept.
bool restore(const Paths& paths, Borrowed page, const Saved& saved)
{
    Owned status;
    try {
        status = pyext::call_method(paths.os, "stat", page);
    } catch (const pyext::ErrorAlreadySet&) {
        if (!PyErr_ExceptionMatches(PyExc_FileNotFoundError)) {
            throw;
        }
        PyErr_Clear();
        return false;
    }
    if (text_of(pyext::getattr(status, "st_dev")) != saved.device ||
        text_of(pyext::getattr(status, "st_ino")) != saved.inode) {
        return true;  // the page is another file now: nothing of this rewrite is in it
    }
    const Py_ssize_t size = PyBytes_GET_SIZE(saved.original.get());
    const long long now = PyLong_AsLongLong(pyext::getattr(status, "st_size").get());
    if (now == -1 && PyErr_Occurred()) {
        pyext::raise_set();
    }
    // The rewrite writes from the start and cuts the file at its end: until it is cut, the
    // file is as long as the longer of the two texts, and afterwards as long as the patch.
    if (now < std::min<long long>(size, saved.patched_size) || now > std::max<long long>(size, saved.patched_size)) {
        return true;
    }
    const Owned current = read_all(page);
    if (view_of(current) == view_of(saved.original)) {
        return true;
    }
    if (PyBytes_GET_SIZE(current.get()) == saved.patched_size && digest(current) == saved.patched_digest) {
        return true;
    }
    const Owned page_file =
        pyext::require(PyObject_CallFunction(builtin(Builtin::open).get(), "Osi", page.get(), "r+b", 0));
    with_block(page_file, [&](Borrowed opened) { overwrite_and_sync(paths.os, opened, saved.original); });
    return true;
}

}  // namespace

// Python equivalent:
//
//     page = os.fsencode(os.path.realpath(file_path))
//     header = MAGIC + b"%d %d %d %s %d %s\n" % (status.st_dev, status.st_ino, len(original), digest(original),
//                                                 len(content), digest(content))
//     for saved in (<beside the page>, <this user's temporary directory, when there is one>):
//         try:
//             <write header + original to saved, fsync it and its directory>
//             return saved
//         except OSError as error:
//             <keep error.strerror as the reason for that place>
//             <in this user's temporary directory: remove the directory if it is empty>
//     raise OSError(f"{file_path!r} is left as it is: ... beside it ({why}) nor in a temporary folder ({why})")
Owned save_original(Borrowed file_path, Borrowed status, Borrowed original, Borrowed content)
{
    const Paths paths;
    const Owned page = paths.page(file_path);
    const std::string header = std::string(magic) + text_of(pyext::getattr(status, "st_dev")) + " " +
                               text_of(pyext::getattr(status, "st_ino")) + " " +
                               std::to_string(PyBytes_GET_SIZE(original.get())) + " " + digest(original) + " " +
                               std::to_string(PyBytes_GET_SIZE(content.get())) + " " + digest(content) + "\n";
    const Owned header_bytes = bytes_of(header);
    std::string unusable[2];
    for (int place = 0; place < 2; ++place) {
        const Place where = place == 0 ? Place{paths.beside(page), {}} : paths.private_place(page, true);
        if (!where.path) {
            unusable[place] = where.unusable;
            continue;
        }
        try {
            write_saved(paths, where.path, header_bytes, original);
            return where.path;
        } catch (const pyext::ErrorAlreadySet&) {
            if (!PyErr_ExceptionMatches(PyExc_OSError)) {
                throw;
            }
            const Owned error = Owned::steal(PyErr_GetRaisedException());
            unusable[place] = strerror_of(error);
            if (place == 1) {
                // The user's own folder goes when it holds nothing, as after the last saved original.
                attempt([&] { pyext::call_method(paths.os, "rmdir", [&] { return paths.directory_of(where.path); }); });
            }
        }
    }
    PyErr_Format(PyExc_OSError,
                 "%R is left as it is: it can only be rewritten in place, and its original can be saved neither "
                 "beside it (%s) nor in a temporary folder (%s)",
                 file_path.get(), unusable[0].c_str(), unusable[1].c_str());
    pyext::raise_set();
}

void drop_original(Borrowed saved)
{
    const Paths paths;
    attempt([&] { pyext::call_method(paths.os, "remove", saved); });
    const Owned directory = paths.directory_of(saved);
    sync_directory(paths.os, directory);
    // The user's own directory goes with its last saved original (it is made again when
    // needed), so that the installer leaves no files of its own.
    const Owned folder = pyext::call_method(paths.os_path, "basename", directory);
    if (view_of(folder).starts_with(private_folder_prefix)) {
        attempt([&] { pyext::call_method(paths.os, "rmdir", directory); });
    }
}

// Python equivalent:
//
//     page = os.fsencode(os.path.realpath(file_path))   # a name of no file (a descriptor): return
//     for saved in (<beside the page>, <this user's temporary directory, if it is there>):
//         try:
//             data = open(saved, "rb", buffering=0).readall()
//         except FileNotFoundError:
//             <in this user's temporary directory: remove the directory if it is empty>
//             continue
//         if <data is a whole saved original of this page, and the page is neither it nor the whole patch>:
//             <write the original over the page, cut it after, fsync>
//         <remove saved>
void repair_interrupted_rewrite(Borrowed file_path)
{
    const Paths paths;
    Owned page;
    try {
        page = paths.page(file_path);
    } catch (const pyext::ErrorAlreadySet&) {
        if (!PyErr_ExceptionMatches(PyExc_TypeError)) {
            throw;
        }
        PyErr_Clear();  // not a path: left to open() to take or refuse
        return;
    }
    for (int place = 0; place < 2; ++place) {
        const Owned saved = place == 0 ? paths.beside(page) : paths.private_place(page, false).path;
        if (!saved) {
            continue;
        }
        Owned data;
        try {
            data = read_all(saved);
        } catch (const pyext::ErrorAlreadySet&) {
            if (!PyErr_ExceptionMatches(PyExc_FileNotFoundError)) {
                throw;
            }
            PyErr_Clear();
            if (place == 1) {
                // What a patch cut off between its last removal and the folder's left.
                attempt([&] { pyext::call_method(paths.os, "rmdir", [&] { return paths.directory_of(saved); }); });
            }
            continue;
        }
        const std::optional<Saved> parsed = parse(data);
        if (!parsed || restore(paths, page, *parsed)) {
            drop_original(saved);
        }
    }
}

}  // namespace installer
