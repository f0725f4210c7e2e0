// Every byte of `data` through a write call that may take only part of it, as os.write and
// an unbuffered file's write do.
#pragma once

#include "pyext/error.hpp"
#include "pyext/ops.hpp"

namespace installer {

// `write(chunk)` returns the number of bytes it took.
template <class Write>
void write_all(pyext::Borrowed data, Write&& write)
{
    const Py_ssize_t size = PyBytes_Size(data.get());
    if (size < 0) {
        pyext::raise_set();
    }
    Py_ssize_t done = 0;
    while (done < size) {
        const pyext::Owned chunk =
            done == 0 ? pyext::Owned::from_borrowed(data) : pyext::require(PySequence_GetSlice(data.get(), done, size));
        const pyext::Owned taken = write(pyext::Borrowed(chunk));
        const Py_ssize_t count = PyLong_AsSsize_t(taken.get());
        if (count == -1 && PyErr_Occurred()) {
            pyext::raise_set();
        }
        if (count <= 0) {
            pyext::raise(PyExc_OSError, "write took no bytes");
        }
        done += count;
    }
}

}  // namespace installer
