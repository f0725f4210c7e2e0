// The builtins the installer's function calls. They are captured once when the module loads,
// so a host that later replaces `builtins.open` or `builtins.print` (or shadows them in the
// module namespace) does not change which file is opened or where messages go.
#pragma once

#include "pyext/ref.hpp"

namespace installer {

enum class Builtin { open, print };

pyext::Borrowed builtin(Builtin which);

// print(line)
void print_line(pyext::Borrowed line);

}  // namespace installer
