// What a module function looks like from Python: its names, its parameters and the typed
// body that receives the bound arguments.
#pragma once

#include "pyext/ref.hpp"

#include <cstddef>
#include <span>

namespace pyext {

inline constexpr std::size_t max_parameters = 16;

// The body of a function: the module that owns it and the arguments, one per parameter in
// parameter order (borrowed for the length of the call). Returns the result or throws.
using FunctionBody = Owned (*)(Borrowed module, std::span<PyObject* const> arguments);

struct Signature {
    const char* name;       // __name__, and the name in argument errors
    const char* qualname;   // __qualname__
    std::span<const char* const> parameters;
    FunctionBody body;
};

}  // namespace pyext
