#include "board/board_config.h"

#include <algorithm>
#include <cstddef>

#include "board/log_reader.h"
#include "errors/error_handler.h"
#include "errors/orderly_stop.h"
#include "errors/quiet_file_ops.h"
#include "install/options.h"
#include "screen/status.h"
#include "screen/ticks.h"
#include "system/channels.h"
#include "system/dos_path.h"
#include "system/number_reading.h"
#include "system/program_end.h"
#include "system/program_error.h"
#include "system/trim.h"

namespace lorvant {
namespace {

// A line past the end of the table is the out-of-range error ("Subscript out of range"), which the
// error handler shows and logs like any other failure.
const std::string& PcbLine(ProgramContext& ctx, int n) {
  const auto& lines = ctx.board.PcbLines;
  if (n < 1 || static_cast<std::size_t>(n) > lines.size()) {
    ProgramError error(kSubscriptOutOfRange, "Subscript out of range", PcbDatName(ctx),
                       "PCBoard.dat line " + std::to_string(n));
    ErrorHandler(ctx, error);
    EndProgram(kSubscriptOutOfRange);  // the handler ends the program for every code but 70
  }
  return lines[static_cast<std::size_t>(n - 1)];
}

}  // namespace

void EnterBoardAccess(ProgramContext& ctx) {
  ctx.err.SiteCode = kPurgeEngineSiteCode;
  LoadOptions(ctx);
  ArmErrorHandler(ctx.err, HandlerScope::kPurge);
  ctx.channels.CloseAll();
}

namespace {

File& OpenNodeFile(ProgramContext& ctx, const std::string& name) {
  ctx.err.OpenFileCode = kNodeFileCode;
  return Guarded(ctx, [&]() -> File& {
    return ctx.channels.Open(kNodeChannel, ResolveDosPath(ctx, name), OpenKind::kBinary,
                             Access::kRead);
  });
}

}  // namespace

int NodeRecordCount(ProgramContext& ctx) {
  File& file = OpenNodeFile(ctx, ctx.install.HomeDir + "Lorvant.cfg");
  const int64_t length = Guarded(ctx, [&] { return file.Length(); });
  return static_cast<int>(std::min<int64_t>(length / int64_t{kNodeRecordSize}, 32767));
}

bool ReadNodeRecord(ProgramContext& ctx, int nodeNumber) {
  const std::string name = ctx.install.HomeDir + "Lorvant.cfg";
  File& file = OpenNodeFile(ctx, name);
  const int64_t length = Guarded(ctx, [&] { return file.Length(); });
  if (length < static_cast<int64_t>(kNodeRecordSize)) {
    const std::string host = file.path();
    NoNodeConfigPanel(ctx);
    ctx.channels.CloseAll();
    LogOrderlyStop(ctx, "No node record in " + name,
                   {name + " holds " + std::to_string(length) +
                    " bytes, less than one node record of 87 (" + host + ")"});
    return false;
  }
  // One record per node where the nodes keep board directories of their own.
  const int64_t records = length / int64_t{kNodeRecordSize};
  const int64_t record = nodeNumber >= 1 && nodeNumber <= records ? nodeNumber : 1;
  const int64_t offset = (record - 1) * int64_t{kNodeRecordSize};
  Guarded(ctx, [&] { file.ReadAt(offset, ctx.board.NodeRecord.data(), kNodeRecordSize); });
  return true;
}

bool BoardFileExists(ProgramContext& ctx, const std::string& name) {
  if (TrimBlanks(name).empty()) return false;
  Guarded(ctx, [&] { ResolveDosPath(ctx, name); });
  return NeededFileExists(ctx, name);
}

bool ReadPcbDat(ProgramContext& ctx) {
  ctx.err.OpenFileCode = kPcbDatFileCode;
  const std::string name = PcbDatName(ctx);
  if (!BoardFileExists(ctx, name)) {
    MissingFileNotice(ctx, name, HostPathLookedAt(ctx, name));
    LogMissingBoardFile(ctx, name);
    return false;
  }
  // Read whole in one pass and closed before any line is used, with the reader of the logs:
  // CR LF or LF alone, and a Ctrl-Z ends the text.
  auto readAll = [&] {
    File& file = ctx.channels.Open(kPcbDatChannel, ResolveDosPath(ctx, name), OpenKind::kInput,
                                   Access::kRead);
    std::vector<std::string> lines;
    if (file.Length() < 1) {
      ctx.channels.Close(kPcbDatChannel);
      return false;
    }
    LogReader reader(ctx, file, LogReader::Mode::kText);
    std::string_view line;
    while (reader.NextLine(line)) lines.emplace_back(line);
    ctx.channels.Close(kPcbDatChannel);
    ctx.board.PcbLines = std::move(lines);
    return true;
  };
  if (!Guarded(ctx, readAll)) {
    const std::string host = HostPathLookedAt(ctx, name);
    MissingFileNotice(ctx, name, host);
    LogOrderlyStop(ctx, "File is empty: " + name, {"host path: " + host});
    return false;
  }
  return true;
}

bool NoLogNamed(ProgramContext& ctx, int line) {
  if (!TrimBlanks(PcbLine(ctx, line)).empty()) return false;
  const std::string text = line == kDownloadLogLine
                               ? "PCBoard.dat line 46 names no Download.txt: the board keeps no "
                                 "transfer log"
                               : "PCBoard.dat line 30 names no caller log: the board keeps no "
                                 "caller log";
  Sound(ctx, 800, 0.5);
  Sound(ctx, 1000, 0.5);
  StatusLineShow(ctx, text, 4);
  for (int i = 0; i < 4; ++i) WaitToBeRead(ctx, 18);
  StatusLineClear(ctx);
  LogOrderlyStop(ctx, text, {"read from " + PcbDatName(ctx)});
  return true;
}

void LogMissingBoardFile(ProgramContext& ctx, const std::string& name) {
  LogOrderlyStop(ctx, "File not found: " + name, {"host path: " + HostPathLookedAt(ctx, name)});
}

std::string BoardDir(const ProgramContext& ctx) {
  const auto& record = ctx.board.NodeRecord;
  std::string_view field(reinterpret_cast<const char*>(record.data()) + kBoardDirOffset,
                         kBoardDirWidth);
  return TrimBlanks(field);
}

std::string PcbDatName(const ProgramContext& ctx) {
  std::string dir = BoardDir(ctx);
  // A native board directory keeps native separators; a DOS one (or an empty one, the root
  // of the current drive) gets the backslash the board's own files use.
  const bool native = !dir.empty() && dir.front() == '/';
  return dir + (native ? "/PCBoard.dat" : "\\PCBoard.dat");
}

std::string DownloadLogPath(ProgramContext& ctx) {
  return TrimBlanks(PcbLine(ctx, kDownloadLogLine));
}

bool RunsOnNetwork(ProgramContext& ctx) { return ReadNumber(PcbLine(ctx, kNetworkLine)) != 0; }

std::string CallerLogPath(ProgramContext& ctx) {
  std::string path = TrimBlanks(PcbLine(ctx, kCallerLogLine));
  // A board that runs on a network (line 90 non-zero) writes the line-30 name plus its node
  // number, which line 91 of the node's own PCBoard.dat holds; without a network it writes
  // the line-30 name itself, whatever line 91 holds.
  if (!RunsOnNetwork(ctx)) return path;
  const double node = ReadNumber(PcbLine(ctx, kNodeNumberLine));
  if (node > 0) path += TrimBlanks(ShortestDecimal(static_cast<float>(node)));
  return path;
}

}  // namespace lorvant
