// The replacement of a log by its kept entries without the log ever being missing or half
// written, the way careful log tools do it: the kept entries are copied (under the "Status"
// gauge) to a temporary file in the log's folder, flushed, given the log's permission bits
// and owner, and renamed over the log; then the folder is flushed. The board keeps writing
// while a purge runs: whatever it appended to the old file beyond the part the scan judged
// is carried over unjudged, through a descriptor opened on the old file before the rename.
// Until that carry-over is complete the old file keeps a second name beside the log
// (LOG.lorvant-old-PID-N), so a failure or a kill in that moment loses nothing.
#pragma once

#include <cstdint>
#include <string>

#include "system/context.h"

namespace lorvant {

struct LogReplaceResult {
  bool replaced = false;
  std::string failure;  // why not, for the error log ("copy failed", "rename: error 61")
};

// Replaces logHost by newHost plus what the old log holds beyond scannedBytes. When it
// fails the log is as it was, the temporary file is gone and newHost is untouched.
// Bytes that reach the old file after the rename are appended to the new log as well.
LogReplaceResult ReplaceLog(ProgramContext& ctx, const std::string& logHost,
                            const std::string& newHost, int64_t scannedBytes);

// Deletes the temporary files that a replacement killed before its rename left beside the
// log (LOG.lorvant-XXXXXX): each holds a copy of entries that are still in the log or in the
// pending folder. The old log's second name is left alone, since it may hold what the board
// wrote last. Called under the purge lock; a file that cannot be deleted stays.
void RemoveLeftoverTempFiles(const std::string& logHost);

}  // namespace lorvant
