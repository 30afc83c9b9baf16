#include "scan/download_purge.h"

#include <optional>
#include <string>

#include "board/board_config.h"
#include "board/log_reader.h"
#include "commit/output_buffer.h"
#include "errors/quiet_file_ops.h"
#include "report/purge_screen.h"
#include "scan/download_judge.h"
#include "scan/engine_pipeline.h"
#include "scan/entry_account.h"
#include "scan/scan_result.h"
#include "scan/undatable_line.h"
#include "screen/screen.h"
#include "screen/status.h"
#include "screen/ticks.h"
#include "system/channels.h"
#include "system/interrupt.h"

namespace lorvant {
namespace {

// The log is missing: two tones and the path on the status line for about four seconds;
// the account and LORVANT.ERR get the host path that was looked at as well.
void CannotFindNotice(ProgramContext& ctx, const std::string& path) {
  Sound(ctx, 800, 0.5);
  Sound(ctx, 1000, 0.5);
  StatusLineShow(ctx, "Error Can Not Find " + path, 4);
  for (int i = 0; i < 4; ++i) WaitToBeRead(ctx, 18);
  StatusLineClear(ctx);
  LogMissingBoardFile(ctx, path);
}

// Lorvant.cfg, PCBoard.dat and the log's path; nullopt after an early stop that was shown
// and logged, with its outcome in stop.
std::optional<std::string> LocateDownloadList(ProgramContext& ctx, EngineOutcome& stop) {
  EnterBoardAccess(ctx);
  stop = EngineOutcome::kNoNodeRecord;
  if (!ReadNodeRecord(ctx)) return std::nullopt;
  DrawPurgeHeader(*ctx.screen);
  stop = EngineOutcome::kBoardFileMissing;
  if (!ReadPcbDat(ctx) || NoLogNamed(ctx, kDownloadLogLine)) return std::nullopt;
  std::string path = DownloadLogPath(ctx);
  ctx.run.logPath = path;
  if (!BoardFileExists(ctx, path)) {
    CannotFindNotice(ctx, path);
    ctx.channels.CloseAll();
    return std::nullopt;
  }
  return path;
}

// The log's last line without its line end is one a node is still writing: it is not judged
// and gets no line end, but goes byte for byte at the end of the kept lines, so that its
// rest completes it there or, written to the old file, follows it when the output stage
// carries that over.
void KeepLineInProgress(ProgramContext& ctx, EntryPrinter& printer, OutputBuffer& kept,
                        std::string_view line) {
  kept.Append(line);
  const std::string_view shown = line.ends_with('\r') ? line.substr(0, line.size() - 1) : line;
  printer.ShowKept(kInProgressPrefix, shown);
  ctx.screen->Report(std::string(kInProgressPrefix).substr(1) + std::string(shown));
}

}  // namespace

ScanResult ScanDownloadList(ProgramContext& ctx, const PurgeCriterion& criterion) {
  LogReader reader(ctx, *ctx.channels.Get(kLogChannel), LogReader::Mode::kLogLines);
  OutputBuffer kept(ctx, *ctx.channels.Get(kNewChannel));
  OutputBuffer purged(ctx, *ctx.channels.Get(kOldChannel));
  EntryPrinter printer(ctx);
  reader.Watch(&printer);
  DownloadJudge judge(criterion);
  EntryAccount account(ctx);
  ScanResult totals;
  std::string_view line;
  bool keptUndatable = false;
  bool* const keepUndatable = ctx.mode.keepUndatable ? &keptUndatable : nullptr;
  while (reader.NextLine(line)) {
    InterruptPoint(ctx);
    if (reader.lineOpen()) {
      KeepLineInProgress(ctx, printer, kept, line);
      ++totals.scanned;
      ++totals.kept;
      break;
    }
    // A last line without its line end that nobody is writing is judged like the others; kept,
    // it stays as it is, without a line end, at the end of the new log.
    const bool unended = reader.lineUnended();
    const std::string_view raw = line;
    if (unended && line.ends_with('\r')) line.remove_suffix(1);
    const std::string_view today = ctx.clock->DateView();
    const int64_t number = static_cast<int64_t>(totals.scanned) + 1;
    keptUndatable = false;
    const bool purge = JudgeDated(
        number, line, [&] { return judge(line, today); }, keepUndatable);
    ++totals.scanned;
    if (keptUndatable) {
      printer.ShowKept(kUndatableKeptPrefix, line);
      ReportUndatableKept(ctx, number, line);
    } else {
      printer.Show(purge, line);
      account.Line(purge, line, judge.dateField());
    }
    if (purge) {
      ++totals.purged;
      totals.anyPurged = true;
      purged.AppendLine(line);
    } else if (unended) {
      ++totals.kept;
      kept.Append(raw);
    } else {
      ++totals.kept;
      kept.AppendLine(line);
    }
  }
  kept.Flush();
  purged.Flush();
  totals.scannedBytes = reader.consumed();
  totals.scannedCrc = reader.consumedCrc();
  return totals;
}

EngineResult PurgeDownloadList(ProgramContext& ctx, std::string_view argument, PurgeMode mode) {
  DrawPurgeHeader(*ctx.screen);
  const auto criterion = DownloadCriterion(argument, mode);
  if (!criterion) return EngineOutcome::kArgumentRejected;
  EngineOutcome stop{};
  const auto path = LocateDownloadList(ctx, stop);
  if (!path) return stop;
  static constexpr EngineParts kParts{LogEngine::kDownloadList, 10, 15, "TXT.", ScanDownloadList};
  return PurgeFoundLog(ctx, *path, *criterion, kParts);
}

}  // namespace lorvant
