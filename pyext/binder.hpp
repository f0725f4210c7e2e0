// Binds the arguments of a vectorcall to a function's parameters. Every parameter is
// required and may be passed by position or by keyword, as for `def f(a, b, c):`.
#pragma once

#include "pyext/signature.hpp"

#include <array>

namespace pyext {

using BoundArguments = std::array<PyObject*, max_parameters>;

// Fills `bound` with borrowed references, one per parameter, or throws TypeError.
void bind_arguments(const Signature& signature, PyObject* const* args, std::size_t nargsf, PyObject* kwnames,
                    BoundArguments& bound);

}  // namespace pyext
