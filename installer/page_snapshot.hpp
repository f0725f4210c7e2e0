// The page as the patch read it, so that a write can tell whether another writer changed it
// since: moving the patched copy over such a page, or rewriting it in place, would undo that
// writer's edit.
#pragma once

#include "pyext/ref.hpp"

namespace installer {

struct PageSnapshot {
    pyext::Owned file;   // (st_dev, st_ino, st_size, st_mtime_ns) of the page when it was opened
    pyext::Owned lines;  // its lines, as text mode's readlines() gave them
};

// What a write of the patch came to.
enum class WriteOutcome { written, page_changed };

// with open(file_path, "r") as file:
//     status = os.fstat(file.fileno())      # refused unless a regular file
//     lines = file.readlines()
PageSnapshot read_page(pyext::Borrowed file_path);

// Whether `path` still names the file the snapshot was taken of, unchanged in size and time
// of change. False when it names nothing now.
bool same_file_as_read(const PageSnapshot& snapshot, pyext::Borrowed path);

// Whether `data` (bytes) reads as the snapshot's lines: a change the time of change misses
// (two writes within one tick of the system's clock) still shows here.
bool same_text_as_read(const PageSnapshot& snapshot, pyext::Borrowed data);

// Both of the above for the page at `path` as it is now; false when it cannot be read.
bool page_still_as_read(const PageSnapshot& snapshot, pyext::Borrowed path);

}  // namespace installer
