// Working memory of a compiled solve, taken from Python's raw allocator: tracemalloc then counts it
// with everything else the solve allocates, and it may be used without the interpreter lock.
#pragma once

#include <Python.h>

#include <cstddef>
#include <limits>
#include <new>
#include <vector>

namespace pyext {

template <class T>
struct RawAllocator {
    using value_type = T;

    RawAllocator() noexcept = default;
    template <class U>
    RawAllocator(const RawAllocator<U>&) noexcept
    {}

    T* allocate(std::size_t count)
    {
        if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) {
            throw std::bad_alloc();
        }
        void* memory = PyMem_RawMalloc(count * sizeof(T));
        if (memory == nullptr) {
            throw std::bad_alloc();
        }
        return static_cast<T*>(memory);
    }
    void deallocate(T* memory, std::size_t) noexcept { PyMem_RawFree(memory); }

    template <class U>
    bool operator==(const RawAllocator<U>&) const noexcept
    {
        return true;
    }
};

template <class T>
using Vector = std::vector<T, RawAllocator<T>>;

}  // namespace pyext
