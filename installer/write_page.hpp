// Writes the patched lines over the page, so that a failure leaves the page as it was.
#pragma once

#include "installer/page_snapshot.hpp"
#include "pyext/ref.hpp"

namespace installer {

// Writes `lines` to `file_path` as `open(file_path, "w").writelines(lines)` would, keeping the
// page's owner, group, mode and links. A page that may not be written, a line that is not a
// str or that the encoding cannot take, or a write that fails, raise with the page left as it
// was; messages name the page, never a file of the installer's own. A page that another
// writer changed since `page` was read is left with that writer's text (page_changed).
WriteOutcome write_page(pyext::Borrowed file_path, pyext::Borrowed lines, const PageSnapshot& page);

}  // namespace installer
