// Steps that both ways of writing a page take on the files beside it: dropping an OSError
// of a step that may fail, clearing what an interrupted patch left behind, naming files
// after the page by a digest, reading a file whole, and syncing a directory.
#pragma once

#include "installer/builtins.hpp"
#include "installer/with_block.hpp"
#include "installer/write_all.hpp"
#include "pyext/error.hpp"
#include "pyext/ops.hpp"

#include <cstdint>
#include <cstdio>
#include <string>

namespace installer {

inline pyext::Owned import(const char* name) { return pyext::require(PyImport_ImportModule(name)); }

// Runs `action`; an OSError of it is dropped (an interrupt still goes on to the caller).
template <class Action>
bool attempt(Action&& action)
{
    try {
        action();
        return true;
    } catch (const pyext::ErrorAlreadySet&) {
        if (!PyErr_ExceptionMatches(PyExc_OSError)) {
            throw;
        }
        PyErr_Clear();
        return false;
    }
}

// for entry in os.listdir(directory):
//     if entry.startswith(prefix) and entry.endswith(suffix):
//         os.remove(os.path.join(directory, entry))     # as far as it can be
inline void remove_leftovers(pyext::Borrowed os, pyext::Borrowed os_path, pyext::Borrowed directory,
                             pyext::Borrowed prefix, pyext::Borrowed suffix)
{
    pyext::Owned entries;
    if (!attempt([&] { entries = pyext::call_method(os, "listdir", directory); })) {
        return;
    }
    const pyext::Owned iterator = pyext::iterate(entries);
    while (const pyext::Owned entry = pyext::next_item(iterator)) {
        if (pyext::truth(pyext::call_method(entry, "startswith", prefix)) &&
            pyext::truth(pyext::call_method(entry, "endswith", suffix))) {
            attempt([&] {
                pyext::call_method(os, "remove", [&] { return pyext::call_method(os_path, "join", directory, entry); });
            });
        }
    }
}

// FNV-1a over the bytes object's contents, as 16 hex digits. Short and the same in every
// process, so that a later patch finds the files an earlier one named after the page.
inline std::string digest(pyext::Borrowed bytes)
{
    char* data = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_AsStringAndSize(bytes.get(), &data, &size) != 0) {
        pyext::raise_set();
    }
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (Py_ssize_t i = 0; i < size; ++i) {
        hash = (hash ^ static_cast<unsigned char>(data[i])) * 0x100000001b3u;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

// open(path, "rb", buffering=0).readall(), the file closed however the reading ends.
inline pyext::Owned read_all(pyext::Borrowed path)
{
    pyext::Owned data;
    const pyext::Owned file =
        pyext::require(PyObject_CallFunction(builtin(Builtin::open).get(), "Osi", path.get(), "rb", 0));
    with_block(file, [&](pyext::Borrowed opened) { data = pyext::call_method(opened, "readall"); });
    return data;
}

// Makes a rename or removal in `directory` survive a crash of the system, where the
// platform can open a directory; elsewhere (and on failure) the step is left to the system.
inline void sync_directory(pyext::Borrowed os, pyext::Borrowed directory)
{
    const pyext::Owned only_directory = pyext::getattr_optional(os, "O_DIRECTORY");
    if (!only_directory) {
        return;
    }
    attempt([&] {
        const pyext::Owned flags =
            pyext::require(PyNumber_Or(pyext::getattr(os, "O_RDONLY").get(), only_directory.get()));
        const pyext::Owned descriptor = pyext::call_method(os, "open", directory, flags);
        const bool synced = attempt([&] { pyext::call_method(os, "fsync", descriptor); });
        pyext::call_method(os, "close", descriptor);
        (void)synced;
    });
}

// From the start of the open page: every byte of `data`, the end of the file right after
// them, and the file synced.
inline void overwrite_and_sync(pyext::Borrowed os, pyext::Borrowed page, pyext::Borrowed data)
{
    pyext::call_method(page, "seek", pyext::integer(0));
    write_all(data, [&](pyext::Borrowed chunk) { return pyext::call_method(page, "write", chunk); });
    pyext::call_method(page, "truncate");
    pyext::call_method(os, "fsync", [&] { return pyext::call_method(page, "fileno"); });
}

// The write's OSError, raised again with the page's name, as open() names the file it fails on.
[[noreturn]] inline void raise_naming_the_page(pyext::Borrowed error, pyext::Borrowed file_path)
{
    const pyext::Owned number = pyext::getattr(error, "errno");
    const pyext::Owned reason = pyext::getattr(error, "strerror");
    if (number.get() == Py_None) {
        PyErr_SetRaisedException(pyext::Owned::from_borrowed(error).release());
        pyext::raise_set();
    }
    const pyext::Owned named = pyext::call(PyExc_OSError, number, reason, file_path);
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(named.get())), named.get());
    pyext::raise_set();
}

}  // namespace installer
