// The output stage both engines share: the side files of a purge, the replacement of the log
// by its kept entries, the archiving of the purged ones and the totals.
//
// Nothing is lost on the way: the log is replaced atomically (temporary file beside it,
// fsync, rename, folder fsync) and never goes missing; whatever the board still appends to
// the old file is carried over through a descriptor kept open on it; the purged entries
// wait in the pending folder of the home directory until an archive, opened again, holds
// them byte for byte.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "commit/durable_record.h"
#include "purge/engine.h"
#include "purge/program_context.h"
#include "purge/purge_arguments.h"
#include "system/exit_codes.h"
#include "system/file.h"
#include "system/folder.h"

namespace lorvant {

struct PurgeFiles {
  LogEngine engine = LogEngine::kDownloadList;
  std::string logPath;  // as the board names it (DOS or native)
  std::string newName;  // logPath with ".NEW" (download list: in place of its extension, if any)
  std::string oldName;  // the same with ".OLD"
  std::string logHost, newHost, oldHost;  // resolved host paths
  FileIdentity logIdentity;  // the log file the scan read, to tell later whether the log is
                             // still that file
  // The log the scan read, held from its one opening to the end: the replacement copies from
  // it, and whether the log is still that file is asked of it and the name in its folder.
  std::shared_ptr<UniqueFd> log;
  // What completes the log's unfinished last entry once nothing can finish it any more (a
  // caller record cut short; see ReplaceLog); none for Download.txt, whose last line stays
  // as it is.
  std::string (*completeTail)(std::string_view) = nullptr;
};

// How much of the log the scan judged, and the CRC-32 of those bytes: the witness by which a
// later run knows whether the log was replaced (commit/commit_protocol.h).
using ScannedPart = ContentWitness;

// Takes the installation's purge lock (held to the end of the run), archives whatever an
// earlier run left in the pending folder, names the side files, deletes their leftovers,
// opens the log on kLogChannel for reading and the side files on kNewChannel and kOldChannel
// for writing, empty. A dry run does none of it but open the log: its side files are the
// null device, so that the scan writes what it would write and nothing is kept.
PurgeFiles PrepareOutput(ProgramContext& ctx, const std::string& logPath, LogEngine engine);

enum class FinishResult {
  kShowTotals,        // the purge is complete: the engine goes on to ShowTotals
  kPurgeFileMissing,  // the purged-lines file vanished; the log was left alone, all files
                      // are closed and the stop is logged: the engine returns to the
                      // dispatcher, which ends with kExitLogNotReplaced
};

// After the scan, with the side files still open (or closed by the engine): scanned is the
// part of the log the scan judged (everything the board appended later is carried over
// unjudged); it is recorded beside the pending copy of the purged entries, so that a later
// run can tell whether this log was replaced. Closes the log and flushes and closes the side files.
// When nothing was purged it deletes both side files and leaves the log alone; otherwise it moves
// the purged-lines file into the pending folder, replaces the log, deletes the kept-lines file and
// archives the purged entries (kind "TXT." or "LOG."). A failure that must not be hidden ends the
// program with one of the exit codes above. Then, with --prune-archives, the old archives go
// (archive/archive_prune.h). A dry run only closes the files (and lists the old archives).
[[nodiscard]] FinishResult FinishOutput(ProgramContext& ctx, bool anyPurged, PurgeFiles& files,
                                        const ScannedPart& scanned, const std::string& kind);

// The output stage of a restore (restore/restore.h), after the merged log has been written to
// the kept-lines file: closes the files, deletes the empty purged-lines file and replaces the
// log through ReplaceLog, carrying over what the board appended beyond scannedBytes.
// beforeRename runs right before the rename; undo after a replacement that failed, which
// ends the program with kExitLogNotReplaced (the log as it was, .NEW keeps the merged log).
// A dry run only closes the files.
void FinishRestore(ProgramContext& ctx, PurgeFiles& files, int64_t scannedBytes,
                   const std::function<void()>& beforeRename, const std::function<void()>& undo);

// The centred title of a purge's panels for its mode, and the notice on the bottom border of
// the progress and totals panels (another one in a dry run).
std::string PurgeTitle(PurgeMode purgeMode);
inline constexpr const char* kPanelNotice = " Purged entries are archived in the home directory ";
inline constexpr const char* kDryRunNotice = "DRY RUN: nothing is changed on disk";
std::string PanelNotice(const ProgramContext& ctx);

}  // namespace lorvant
