// The replacement of a log by its kept entries without the log ever being missing or half
// written, the way careful log tools do it: the kept entries are copied (under the "Status"
// gauge) to a temporary file in the log's folder, flushed, given the log's permission bits
// and owner, and renamed over the log; then the folder is flushed. The board keeps writing
// while a purge runs: whatever it appended to the old file beyond the part the scan judged
// is carried over unjudged, through a descriptor opened on the old file before the rename.
//
// A node may also keep the old file open and go on writing to it long after (some doors
// hold the log open for a whole session). The old file therefore keeps a second name beside
// the log, LOG.lorvant-old-PID-N+BYTES, where BYTES is how much of it is in the live log,
// for as long as any process of the host holds it open or any of its bytes are still to be
// carried; what it receives after the purge has ended is carried over by the next purge of a
// log in that folder, which drains every such file before anything else. A second name that
// nobody holds and whose bytes are all carried is deleted.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "purge/program_context.h"
#include "system/program_error.h"

namespace lorvant {

struct LogReplaceResult {
  bool replaced = false;
  std::string failure;  // what failed, for the error log ("copy failed", "rename failed")
  // The host's failure behind it, with the file it worked on (none when nothing failed).
  std::optional<ProgramError> cause;
  // The log was replaced, but flushing or closing the new log after the rename failed: it
  // may not be on disk in full. The late lines were carried over all the same.
  std::optional<ProgramError> flushFailure;
};

// Replaces logHost by newHost plus what the old log holds beyond scannedBytes. When it
// fails the log is as it was, the temporary file is gone and newHost is untouched.
// Bytes that reach the old file after the rename are appended to the new log as well, for
// about five seconds at most (on the program's tick clock); a node still writing to the old
// file after that is followed by the next run.
// beforeRename runs once the kept entries are in the temporary file, flushed, and before the
// rename that takes the log's other entries away (not when the copy fails).
// scannedLog, when given, is the log as the scan read it, held open: the replacement copies
// from it, once the name in the log's folder is found to be still that file (a log swapped
// for another file meanwhile is not replaced).
// Each node's writes stay in the order it made them: what reaches an old file late goes
// after that file's own bytes and before whatever was written to the files that were the log
// after it, the new log being rebuilt from there in another round.
// completeTail, when given, says what completes an unfinished last entry (a caller record
// cut short; empty when it needs nothing): the new log's unfinished end is completed only
// when nothing can finish it any more (no process holds the log or any old file, and the
// log did not grow until the carry-over's time limit ran out), and the account says so.
LogReplaceResult ReplaceLog(
    ProgramContext& ctx, const std::string& logHost, const std::string& newHost,
    int64_t scannedBytes, const std::function<void()>& beforeRename,
    const UniqueFd* scannedLog = nullptr,
    const std::function<std::string(std::string_view)>& completeTail = nullptr);

// Carries over into their logs what the old logs that earlier runs left in the folder of
// logHost received after those runs ended, and deletes each second name that no process
// holds once all of its bytes are in its log. Called under the purge lock before anything
// else of a purge; a failure leaves the second names for the next run.
void DrainOldLogs(ProgramContext& ctx, const std::string& logHost);

// Deletes the temporary files that a replacement killed before its rename left beside the
// log (LOG.lorvant-XXXXXX): each holds a copy of entries that are still in the log or in the
// pending folder. Called under the purge lock; a file that cannot be deleted stays.
void RemoveLeftoverTempFiles(const FileHost& files, const std::string& logHost);

// The file that a log's replacement writes: the log itself, or where it lies when it is a
// symbolic link (the link stays). A link in a folder of another user, in a root run, is
// refused (error 75) unless that user could read and write its target.
std::string ReplaceTarget(const FileHost& files, const std::string& logHost);

}  // namespace lorvant
