// The builtins the strategy's functions call. They are captured once when the module loads,
// so a host that later replaces `builtins.round` (or shadows it in the module namespace)
// does not change what the functions compute.
#pragma once

#include "pyext/ref.hpp"

namespace velmora {

enum class Builtin { print, round, range, max };

pyext::Borrowed builtin(Builtin which);

// round(x, 2)
pyext::Owned round2(pyext::Borrowed x);

// print(line)
void print_line(const char* line);

}  // namespace velmora
