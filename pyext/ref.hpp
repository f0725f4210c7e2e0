// Reference ownership as a type. `Owned` holds one strong reference and drops it when it
// goes out of scope; `Borrowed` is a plain view that never touches the count. Which of the
// two a C API result is, is decided once, where it enters C++: `Owned::steal` for a new
// reference, `Owned::from_borrowed` to take one of our own on a borrowed pointer.
#pragma once

#include <Python.h>

#include <utility>

namespace pyext {

class Borrowed {
public:
    Borrowed(PyObject* object) noexcept : object_(object) {}
    PyObject* get() const noexcept { return object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }

private:
    PyObject* object_;
};

class Owned {
public:
    Owned() noexcept = default;

    static Owned steal(PyObject* new_reference) noexcept { return Owned(new_reference); }
    static Owned from_borrowed(Borrowed borrowed) noexcept
    {
        Py_XINCREF(borrowed.get());
        return Owned(borrowed.get());
    }

    Owned(const Owned& other) noexcept : object_(other.object_) { Py_XINCREF(object_); }
    Owned(Owned&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    Owned& operator=(Owned other) noexcept
    {
        std::swap(object_, other.object_);
        return *this;
    }
    ~Owned() { Py_XDECREF(object_); }

    PyObject* get() const noexcept { return object_; }
    operator Borrowed() const noexcept { return Borrowed(object_); }
    explicit operator bool() const noexcept { return object_ != nullptr; }

    // Hands the reference back to C: the caller of C++ now owns it.
    [[nodiscard]] PyObject* release() noexcept { return std::exchange(object_, nullptr); }

private:
    explicit Owned(PyObject* object) noexcept : object_(object) {}

    PyObject* object_ = nullptr;
};

}  // namespace pyext
