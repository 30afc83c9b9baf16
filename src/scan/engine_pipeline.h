// The one pipeline of both purge engines, from their log found to the end of the program:
// the output stage prepared, the progress panel, the scan, the log replaced and the totals.
// What differs between the engines (the log, its scan with its reader and judge, the rows of
// the panels and the kind of archive) comes in EngineParts.
#pragma once

#include <string>
#include <string_view>

#include "purge/engine.h"
#include "purge/program_context.h"
#include "purge/purge_arguments.h"
#include "scan/scan_result.h"

namespace lorvant {

struct EngineParts {
  LogEngine engine;
  int panelTop, panelBottom;  // the screen rows of the progress and totals panels
  const char* archiveKind;    // "TXT." or "LOG.": the kind in the archive's name
  // Scans the log open on kLogChannel into the side files (see ScanDownloadList).
  ScanResult (*scan)(ProgramContext& ctx, const PurgeCriterion& criterion);
  // What completes the log's unfinished last entry once nothing can finish it (PurgeFiles).
  std::string (*completeTail)(std::string_view) = nullptr;
};

// Purges the log at logPath (as the board names it) by criterion. Returns only when the
// purged-lines file vanished before the log was replaced (kLogNotReplaced); a completed purge
// ends the program with the totals (exit code 10), an undatable line with its stop.
EngineResult PurgeFoundLog(ProgramContext& ctx, const std::string& logPath,
                           const PurgeCriterion& criterion, const EngineParts& parts);

}  // namespace lorvant
