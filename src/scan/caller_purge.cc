#include "scan/caller_purge.h"

#include <algorithm>
#include <optional>
#include <string>

#include "board/board_config.h"
#include "board/log_reader.h"
#include "commit/output_buffer.h"
#include "errors/error_handler.h"
#include "errors/quiet_file_ops.h"
#include "report/purge_screen.h"
#include "scan/call_judge.h"
#include "scan/engine_pipeline.h"
#include "scan/entry_account.h"
#include "scan/scan_result.h"
#include "scan/undatable_line.h"
#include "screen/screen.h"
#include "screen/status.h"
#include "system/channels.h"
#include "system/dos_path.h"
#include "system/interrupt.h"
#include "system/trim.h"

namespace lorvant {
namespace {

using Fate = CallBlockTracker::Fate;

// The node's record of Lorvant.cfg, its PCBoard.dat and its log's path; nullopt after an
// early stop that was shown and logged (a node whose log does not exist yet among them),
// with its outcome in stop.
std::optional<std::string> LocateCallerLog(ProgramContext& ctx, int nodeNumber,
                                           EngineOutcome& stop) {
  EnterBoardAccess(ctx);
  stop = EngineOutcome::kNoNodeRecord;
  if (!ReadNodeRecord(ctx, nodeNumber)) return std::nullopt;
  stop = EngineOutcome::kBoardFileMissing;
  if (!ReadPcbDat(ctx) || NoLogNamed(ctx, kCallerLogLine)) {
    ctx.channels.CloseAll();
    return std::nullopt;
  }
  std::string path = CallerLogPath(ctx);
  ctx.run.logPath = path;
  if (!BoardFileExists(ctx, path)) {
    ctx.channels.CloseAll();
    if (ctx.mode.skipMissing) {
      // Said by the loop over the nodes, which goes on with the next one.
      stop = EngineOutcome::kLogSkipped;
      return std::nullopt;
    }
    MissingFileNotice(ctx, path, HostPathLookedAt(ctx, path));
    LogMissingBoardFile(ctx, path);
    ctx.channels.CloseAll();
    return std::nullopt;
  }
  if (ctx.logPurgedAlready &&
      ctx.logPurgedAlready(Guarded(ctx, [&] { return ResolveDosPath(ctx, path); }))) {
    stop = EngineOutcome::kLogPurgedAlready;
    ctx.channels.CloseAll();
    return std::nullopt;
  }
  return path;
}

// The two side files and the panel, as the scan writes to them.
class BlockWriter {
 public:
  explicit BlockWriter(ProgramContext& ctx)
      : ctx_(ctx),
        kept_(ctx, *ctx.channels.Get(kNewChannel)),
        purged_(ctx, *ctx.channels.Get(kOldChannel)),
        printer_(ctx),
        account_(ctx) {
    // Both files start with a separator, which the totals do not count.
    kept_.Append(SeparatorRecord());
    purged_.Append(SeparatorRecord());
  }

  // record goes to its side byte for byte; the panel shows its text. A record outside any
  // block goes with the purged ones, so that it leaves the log without being lost.
  // keptAs: the panel's prefix of a record kept without a verdict (--keep-undatable).
  void Write(Fate fate, std::string_view record, std::string_view text, RecordKind kind,
             const char* keptAs = nullptr) {
    const bool purge = fate != Fate::kKeep;
    if (keptAs != nullptr) {
      printer_.ShowKept(keptAs, text);
    } else {
      printer_.Show(purge, text);
    }
    account_.Record(purge, text, kind);
    if (purge) {
      ++totals_.purged;
      totals_.anyPurged = true;
      purged_.Append(record);
    } else {
      ++totals_.kept;
      kept_.Append(record);
    }
  }

  // Called at the first record of each block, which starts at logOffset in the log.
  void StartBlock(int64_t logOffset) {
    block_ = {logOffset, kept_.size(), purged_.size(), totals_, 0};
  }
  void CountBlockRecord() { ++block_.records; }
  // The panel holds the records' texts as the reader hands them out.
  void WatchReader(LogReader& reader) { reader.Watch(&printer_); }

  // The log's last record, cut short without its end: a record the board is still writing
  // (a DOS node's writes reach the host in pieces), not judged. It goes with its call.
  void ShowInProgress(std::string_view text) {
    printer_.ShowKept(kInProgressPrefix, text);
    ctx_.screen->Report(std::string(kInProgressPrefix).substr(1) + std::string(text));
  }

  // The block that the log leaves open at logEnd is a call that may still be in progress:
  // it goes into the new log as the board wrote it, byte for byte, with no separator, so that
  // the board closes it itself and a later purge judges it whole. Its records were written to
  // the side of their verdict; they are taken back and copied from the log instead, and count
  // as not purged. A last record cut short stays as it is, for its rest to complete it (the
  // output stage completes it only once nothing can finish it any more).
  void CarryOpenBlock(File& log, int64_t logEnd) {
    kept_.TruncateTo(block_.keptSize);
    purged_.TruncateTo(block_.purgedSize);
    totals_ = block_.totals;
    totals_.kept += block_.records;
    std::string chunk(OutputBuffer::kBlock, '\0');
    for (int64_t at = block_.logOffset; at < logEnd;) {
      const std::size_t want = static_cast<std::size_t>(
          std::min<int64_t>(logEnd - at, static_cast<int64_t>(chunk.size())));
      const std::size_t got = Guarded(ctx_, [&] { return log.ReadAt(at, chunk.data(), want); });
      if (got == 0) break;  // the log cannot shrink while it is read; nothing more to copy
      kept_.Append(std::string_view(chunk.data(), got));
      at += static_cast<int64_t>(got);
    }
  }

  ScanResult Finish(int64_t scannedBytes, uint32_t scannedCrc) {
    account_.Finish();
    kept_.Flush();
    purged_.Flush();
    totals_.scannedBytes = scannedBytes;
    totals_.scannedCrc = scannedCrc;
    return totals_;
  }

 private:
  // Where the block being read began, in the log and in both side files.
  struct BlockStart {
    int64_t logOffset = 0;
    int64_t keptSize = 0, purgedSize = 0;
    ScanResult totals;
    uint64_t records = 0;
  };

  ProgramContext& ctx_;
  OutputBuffer kept_;
  OutputBuffer purged_;
  EntryPrinter printer_;
  EntryAccount account_;
  ScanResult totals_;
  BlockStart block_;
};

}  // namespace

ScanResult ScanCallerLog(ProgramContext& ctx, const PurgeCriterion& criterion) {
  File& log = *ctx.channels.Get(kLogChannel);
  LogReader reader(ctx, log, LogReader::Mode::kRecords);
  BlockWriter writer(ctx);
  writer.WatchReader(reader);
  CallBlockTracker blocks;
  CallJudge judge(criterion);
  bool inProgress = false;
  std::string_view record;
  int64_t number = 0;
  bool keptUndatable = false;
  bool* const keepUndatable = ctx.mode.keepUndatable ? &keptUndatable : nullptr;
  while (reader.NextRecord(kCallerRecordSize, record)) {
    InterruptPoint(ctx);
    const std::string_view text = RecordText(record);
    ++number;
    const int64_t offset = reader.consumed() - static_cast<int64_t>(record.size());
    if (!RecordCompletion(record).empty()) {
      // The reader hands out a record without its end only at the end of the log.
      if (!blocks.inBlock()) writer.StartBlock(offset);
      writer.ShowInProgress(text);
      writer.CountBlockRecord();
      inProgress = true;
      break;
    }
    const RecordKind kind = ClassifyRecord(text);
    if (!blocks.inBlock() && kind == RecordKind::kDated) writer.StartBlock(offset);
    keptUndatable = false;
    const Fate fate = blocks.Next(kind, [&] {
      return JudgeDated(
          number, text, [&] { return judge(text, ctx.clock->DateView()); }, keepUndatable);
    });
    if (fate == Fate::kDrop) continue;
    // A call whose date cannot be read is kept whole; its first record says why.
    if (keptUndatable) ReportUndatableKept(ctx, number, TrimBlanks(text));
    writer.Write(fate, record, text, kind, keptUndatable ? kUndatableKeptPrefix : nullptr);
    if (blocks.inBlock()) writer.CountBlockRecord();
  }
  if (blocks.inBlock() || inProgress) writer.CarryOpenBlock(log, reader.consumed());
  return writer.Finish(reader.consumed(), reader.consumedCrc());
}

EngineResult PurgeCallerLog(ProgramContext& ctx, std::string_view argument, int16_t& nodeNumber,
                            PurgeMode mode) {
  DrawPurgeHeader(*ctx.screen);
  const auto args = CallerCriterion(argument, mode);
  if (!args) return EngineOutcome::kArgumentRejected;
  nodeNumber = args->nodeNumber;
  const PurgeCriterion& criterion = args->criterion;
  EngineOutcome stop{};
  const auto path = LocateCallerLog(ctx, nodeNumber, stop);
  if (!path) return stop;
  static constexpr EngineParts kParts{LogEngine::kCallerLog, 5, 22, "LOG.", ScanCallerLog,
                                      RecordCompletion};
  return PurgeFoundLog(ctx, *path, criterion, kParts);
}

}  // namespace lorvant
