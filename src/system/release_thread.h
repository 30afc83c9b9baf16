// The thread that closes the last descriptors of big files off the purge's way: closing the
// last descriptor of a file whose name is gone frees its blocks and its pages in memory (a
// tenth of a second for a log of a few hundred megabytes), so it happens while the purge goes
// on. The program waits for the thread when it ends, after the totals; a UseDisk scope
// (disk.h) waits for it when it ends too, so that no descriptor handed over meanwhile outlives
// the disk it came from.
#pragma once

#include "system/folder.h"

namespace lorvant {

// Closes fd on the release thread (started on first use); at once when no thread can be had.
void ReleaseInBackground(UniqueFd fd);

// Waits until every descriptor handed over so far is closed.
void WaitForBackgroundReleases();

}  // namespace lorvant
