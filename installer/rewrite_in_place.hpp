// Rewrites a page in its own file, for pages that cannot be replaced by a new copy.
#pragma once

#include "installer/page_snapshot.hpp"
#include "pyext/ref.hpp"

namespace installer {

// Overwrites the page with `content` (bytes), unless the page is no longer as it was `read`
// (page_changed, nothing written). When the write fails, the original bytes are written back
// and the failure is raised as an OSError that names the page. The saved original is kept
// until the page reads back as `content`; a page that another writer changed during the
// rewrite is reported, its original kept for the next patch's repair.
WriteOutcome rewrite_in_place(pyext::Borrowed file_path, pyext::Borrowed content, const PageSnapshot& read);

}  // namespace installer
