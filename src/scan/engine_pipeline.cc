/*
 * Drives a purge through the functions in EngineParts. The scan's byte count, CRC and anyPurged
 * flag go to the output stage, and its entry counts go to the totals.
 */
#include "scan/engine_pipeline.h"

#include <optional>

#include "commit/output.h"
#include "report/purge_screen.h"
#include "report/totals.h"
#include "scan/undatable_line.h"
#include "screen/panel_handles.h"
#include "screen/screen.h"
#include "system/channels.h"

namespace lorvant {

EngineResult PurgeFoundLog(ProgramContext& ctx, const std::string& logPath,
                           const PurgeCriterion& criterion, const EngineParts& parts) {
  PurgeFiles files = PrepareOutput(ctx, logPath, parts.engine);
  // Stays null for the Download.txt engine, whose parts leave it out.
  files.completeTail = parts.completeTail;
  OpenPurgePanel(ctx, parts.panelTop, parts.panelBottom, criterion.purgeMode);
  ScanResult totals;
  try {
    totals = parts.scan(ctx, criterion);
  } catch (const UndatableLine& line) {
    // Ends the program, so the still empty totals are not recorded after a stopped scan.
    UndatableLineStop(ctx, files, line);
  }
  RecordTotals(ctx, totals);
  ctx.screen->panels.PanelClose(kPurgePanel);
  // Every file but the log and its side files, which the output stage closes itself.
  ctx.channels.Close(kNodeChannel);

  if (FinishOutput(ctx, totals.anyPurged, files, {totals.scannedBytes, totals.scannedCrc},
                   parts.archiveKind) == FinishResult::kPurgeFileMissing) {
    // Returns before ShowTotals, which would end the program as a completed purge.
    return EngineOutcome::kLogNotReplaced;
  }
  // The caller log's totals count no scanned lines.
  const std::optional<uint64_t> scanned =
      parts.engine == LogEngine::kDownloadList ? std::optional(totals.scanned) : std::nullopt;
  return ShowTotals(ctx, parts.engine, criterion.purgeMode, scanned, totals.purged, totals.kept);
}

}  // namespace lorvant
