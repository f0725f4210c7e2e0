// Refuses a page that is not a regular file before anything reads it: opening a named pipe
// waits for a writer, and a device such as /dev/zero can be read without end.
#pragma once

#include "pyext/ref.hpp"

namespace installer {

// Raises an OSError naming the page when `status` (an os.stat result of it) is not that of a
// regular file. A link to a regular file is a regular page.
void refuse_unless_regular(pyext::Borrowed file_path, pyext::Borrowed status);

// The same for the file the page's name leads to now. A name that cannot be looked up is left
// to open() to refuse, in its own words.
void refuse_unless_regular(pyext::Borrowed file_path);

}  // namespace installer
