// Rewrites a text file without ever leaving it half written.
#pragma once

#include "pyext/ref.hpp"

namespace installer {

// Writes `lines` (with `writelines`, in text mode) to a new file beside `file_path` and
// moves it over `file_path`, keeping the file's permission bits. A failure at any point
// leaves `file_path` as it was and removes the new file; the exception then propagates.
void replace_file_text(pyext::Borrowed file_path, pyext::Borrowed lines);

}  // namespace installer
