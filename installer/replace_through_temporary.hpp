// Replaces a page by a complete new copy written beside it, so that the page is the old text
// or the new one at every moment.
#pragma once

#include "installer/page_snapshot.hpp"
#include "pyext/ref.hpp"

#include <optional>

namespace installer {

// Writes `content` (bytes) to a new file in the page's directory, gives it the owner, group
// and mode in `status` (the page's os.stat result), and moves it over the page, unless the
// page is no longer as `page` read it (page_changed). Nothing, with the page untouched and no
// new file left, when that cannot be done (a directory that may not be written, no room for
// a second copy, an owner that cannot be given, ...). A copy that an interrupted earlier
// patch of the same page left behind is removed first.
std::optional<WriteOutcome> replace_through_temporary(pyext::Borrowed file_path, pyext::Borrowed content,
                                                      pyext::Borrowed status, const PageSnapshot& page);

}  // namespace installer
