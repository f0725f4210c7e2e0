// Rewrites a page in its own file, for pages that cannot be replaced by a new copy.
#pragma once

#include "pyext/ref.hpp"

namespace installer {

// Overwrites the page with `content` (bytes). When that write fails, the original bytes are
// written back and the failure is raised as an OSError that names the page.
void rewrite_in_place(pyext::Borrowed file_path, pyext::Borrowed content);

}  // namespace installer
