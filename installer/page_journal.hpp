// The page's original text, kept while the page is rewritten in its own file, so that a
// rewrite cut off at any moment (a kill, a crash) can be undone by the next patch.
#pragma once

#include "pyext/ref.hpp"

namespace installer {

// Saves `original` (the page's bytes, read from the open page whose os.fstat is `status`)
// with what identifies the page and the `content` about to be written over it: beside the
// page when its directory takes the file, else in a directory of this user's own under the
// system's temporary directory (needed only then). A save cut off on the way is recognised
// as such. Returns its path; raises an OSError naming the page and why neither place took the
// file when it can be saved nowhere (the page untouched).
pyext::Owned save_original(pyext::Borrowed file_path, pyext::Borrowed status, pyext::Borrowed original,
                           pyext::Borrowed content);

// Drops a saved original once the page is whole again (as far as it can be dropped: one
// left behind is recognised as done by the next repair).
void drop_original(pyext::Borrowed saved);

// Recognises a page that a rewrite in place left half-written and puts its original back;
// a page the rewrite finished is kept. A saved original whose page has since been replaced
// by another file, or whose size no rewrite of it could have left, is dropped unused, as is
// one cut off while it was saved. Does nothing for a page without a saved original.
void repair_interrupted_rewrite(pyext::Borrowed file_path);

}  // namespace installer
