#include "purge/caller_purge.h"

#include <optional>
#include <string>

#include "errors/guarded_file_ops.h"
#include "purge/board_config.h"
#include "purge/call_judge.h"
#include "purge/log_reader.h"
#include "purge/output.h"
#include "purge/output_buffer.h"
#include "purge/purge_screen.h"
#include "purge/scan_totals.h"
#include "screen/screen.h"
#include "screen/status.h"
#include "system/channels.h"

namespace lorvant {
namespace {

using Fate = CallBlockTracker::Fate;

// Lorvant.cfg, PCBoard.dat and the log's path; nullopt after an early exit that was shown.
std::optional<std::string> LocateCallerLog(ProgramContext& ctx) {
  EnterBoardAccess(ctx);
  if (!ReadNodeRecord(ctx) || !ReadPcbDat(ctx)) {
    ctx.channels.CloseAll();
    return std::nullopt;
  }
  std::string path = CallerLogPath(ctx);
  if (!BoardFileExists(ctx, path)) {
    MissingFileNotice(ctx, path);
    ctx.channels.CloseAll();
    return std::nullopt;
  }
  return path;
}

// The two side files and the panel, as the scan writes to them.
class BlockWriter {
 public:
  explicit BlockWriter(ProgramContext& ctx)
      : kept_(ctx, *ctx.channels.Get(kNewChannel)),
        purged_(ctx, *ctx.channels.Get(kOldChannel)),
        printer_(ctx) {
    // Both files start with a separator, which the totals do not count.
    kept_.Append(SeparatorRecord());
    purged_.Append(SeparatorRecord());
  }

  // record goes to its side byte for byte; the panel shows its text.
  void Write(Fate fate, std::string_view record, std::string_view text) {
    const bool purge = fate == Fate::kPurge;
    printer_.Show(purge, text);
    if (purge) {
      ++totals_.purged;
      totals_.anyPurged = true;
      purged_.Append(record);
    } else {
      ++totals_.kept;
      kept_.Append(record);
    }
  }

  ScanTotals Finish(int64_t scannedBytes) {
    kept_.Flush();
    purged_.Flush();
    totals_.scannedBytes = scannedBytes;
    return totals_;
  }

 private:
  OutputBuffer kept_;
  OutputBuffer purged_;
  EntryPrinter printer_;
  ScanTotals totals_;
};

}  // namespace

ScanTotals ScanCallerLog(ProgramContext& ctx, const PurgeCriterion& criterion) {
  LogReader reader(ctx, *ctx.channels.Get(kLogChannel), LogReader::Mode::kRecords);
  BlockWriter writer(ctx);
  CallBlockTracker blocks;
  CallJudge judge(criterion);
  std::string_view record;
  while (reader.NextRecord(kCallerRecordSize, record)) {
    const std::string_view text = RecordText(record);
    const Fate fate =
        blocks.Next(ClassifyRecord(text), [&] { return judge(text, ctx.clock->DateText()); });
    if (fate != Fate::kDrop) writer.Write(fate, record, text);
  }
  // A block the log leaves open ends here, with a separator of its own.
  const std::string_view separator = SeparatorRecord();
  if (const Fate fate = blocks.Finish(); fate != Fate::kDrop) {
    writer.Write(fate, separator, RecordText(separator));
  }
  return writer.Finish(reader.consumed());
}

EngineOutcome PurgeCallerLog(ProgramContext& ctx, std::string_view argument, int16_t& nodeNumber,
                             bool byDays, bool byName, bool /*byFile*/) {
  DrawPurgeHeader(ctx);
  const auto args = CallerCriterion(argument, byDays, byName);
  if (!args) return EngineOutcome::kArgumentRejected;
  nodeNumber = args->nodeNumber;
  const PurgeCriterion& criterion = args->criterion;
  const auto path = LocateCallerLog(ctx);
  if (!path) return EngineOutcome::kReturned;

  PurgeFiles files = PrepareOutput(ctx, *path, LogEngine::kCallerLog);
  OpenPurgePanel(ctx, 5, 22, criterion.purgeMode);
  const ScanTotals totals = ScanCallerLog(ctx, criterion);
  ctx.screen->panels.PanelClose(kPurgePanel);
  // Every file but the log and its side files, which the output stage closes itself.
  ctx.channels.Close(kNodeChannel);

  if (FinishOutput(ctx, totals.anyPurged, files, totals.scannedBytes, "LOG.") ==
      FinishResult::kPurgeFileMissing) {
    return EngineOutcome::kReturned;
  }
  ShowTotals(ctx, LogEngine::kCallerLog, criterion.purgeMode, std::nullopt, totals.purged,
             totals.kept);
}

}  // namespace lorvant
