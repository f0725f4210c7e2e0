// Writes the patched lines over the page, so that a failure leaves the page as it was.
#pragma once

#include "pyext/ref.hpp"

namespace installer {

// Writes `lines` to `file_path` as `open(file_path, "w").writelines(lines)` would, keeping the
// page's owner, group, mode and links. A page that may not be written, a line that is not a
// str or that the encoding cannot take, or a write that fails, raise with the page left as it
// was; messages name the page, never a file of the installer's own.
void write_page(pyext::Borrowed file_path, pyext::Borrowed lines);

}  // namespace installer
