/*
 * Writes one failure entry at a time to LORVANT.ERR. The constructor resolves the path and opens
 * the channel, then Heading and Append send their lines through it. A null file_ is the shared
 * sign that there is no log, in a dry run or after a failed open or write, and from then on lines
 * go to HostNotice.
 */
#include "errors/error_log.h"

#include "errors/error_texts.h"
#include "errors/host_notice.h"
#include "screen/screen.h"
#include "system/dos_path.h"
#include "system/program_error.h"
#include "system/trim.h"

namespace lorvant {
namespace {

constexpr const char* kLogName = "LORVANT.ERR";

// "The root of the current drive": drive C: when it is mapped, else the home directory
// (never the host's own root).
std::string RootLogPath(const ProgramContext& ctx) {
  try {
    return ResolveDosPath(ctx, std::string("C:\\") + kLogName);
  } catch (const ProgramError&) {
    return ResolveDosPath(ctx, TrimBlanks(ctx.install.HomeDir) + kLogName);
  }
}

std::string HeaderLine(Clock& clock) {
  const std::string date = clock.DateText();
  const std::string time = clock.TimeText();
  // A date of 12-22-2026 gives "12-22-" plus its last two characters, so 12-22-26; the time keeps
  // its first five characters, as in 10:00.
  return date.substr(0, 6) + date.substr(date.size() >= 2 ? date.size() - 2 : 0) + " (" +
         time.substr(0, 5) + ") Lorvantool v1.0";
}

}  // namespace

std::string ErrorLogPath(ProgramContext& ctx) {
  const std::string boardDir = NodeBoardDir(ctx.board);
  if (boardDir.size() <= 2) {
    // Blanks the field in memory, so later readers of the node record find no board directory
    // either; a bare "C:" is short enough to count.
    std::fill_n(ctx.board.NodeRecord.begin() + kBoardDirOffset, kBoardDirWidth, ' ');
    return RootLogPath(ctx);
  }
  return ResolveDosPath(ctx, boardDir + "\\" + kLogName);
}

ErrorLogEntry::ErrorLogEntry(ProgramContext& ctx) : ctx_(ctx) {
  std::string path;
  try {
    ctx_.channels.Close(kErrorLogChannel);
  } catch (const ProgramError&) {
    // The earlier entry is on disk already; a failing close must not stop this one.
  }
  if (ctx_.mode.dryRun) {
    HostNotice(ctx_, "a dry run writes nothing to LORVANT.ERR; its entry follows here");
    return;
  }
  try {
    path = ErrorLogPath(ctx_);
    const Access access =
        ctx_.err.scope == HandlerScope::kPurge ? Access::kWrite : Access::kReadWrite;
    file_ = &ctx_.channels.Open(kErrorLogChannel, path, OpenKind::kAppend, access);
    where_ = path;
  } catch (const ProgramError& error) {
    FallBack(error.what());
  }
}

void ErrorLogEntry::Heading() {
  if (ctx_.err.RetryCount > 1) return;
  Append(std::string(63, '*'));
  Append(HeaderLine(*ctx_.clock));
}

void ErrorLogEntry::Append(const std::string& line) {
  // Empty lines and lines of asterisks alone skip the screen but still go to the log.
  if (line.find_first_not_of('*') != std::string::npos) {
    if (ctx_.screen != nullptr) ctx_.screen->Report("LORVANT.ERR: " + line);
  }
  if (file_ != nullptr) {
    try {
      file_->Write(line + "\r\n");
      return;
    } catch (const ProgramError& error) {
      // FallBack nulls file_ and control drops to HostNotice below, so the line that failed is
      // still reported.
      FallBack(error.what());
    }
  }
  HostNotice(ctx_, line);
}

void ErrorLogEntry::FallBack(const std::string& why) {
  file_ = nullptr;
  where_.clear();
  HostNotice(ctx_,
             "the error log LORVANT.ERR cannot be written (" + why + "); its entry follows here");
}

}  // namespace lorvant
