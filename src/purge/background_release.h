// The removal of a big file off the purge's way. Its name goes at once, where the purge
// removes it; the last descriptor of the file, whose closing frees its blocks and its pages
// in memory (a tenth of a second for a log of a few hundred megabytes), is closed on a
// thread of its own while the purge goes on. The program waits for that thread only when it
// ends, after the totals.
#pragma once

#include <string>

#include "errors/guarded_file_ops.h"
#include "system/environment.h"
#include "system/folder.h"

namespace lorvant {

// Closes fd on the release thread (started on first use); at once when no thread can be had.
void ReleaseInBackground(UniqueFd fd);

// Waits until every descriptor handed over so far is closed. The program's end does it too.
void WaitForBackgroundReleases();

// DeleteFile (guarded_file_ops.h), with the file held open for reading across the removal
// and released in the background.
void DeleteBigFile(const Environment& env, const std::string& hostPath, int16_t& failed);
// The same; why gets the reason in words when a file that is there was not deleted.
void DeleteBigFile(const Environment& env, const std::string& hostPath, int16_t& failed,
                   std::string& why);

}  // namespace lorvant
