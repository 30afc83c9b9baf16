#include "errors/error_handler.h"

#include "errors/error_box.h"
#include "errors/error_log.h"
#include "errors/error_texts.h"
#include "errors/host_notice.h"
#include "errors/memory_figures.h"
#include "errors/permission_retry.h"
#include "errors/timed_wait.h"
#include "screen/screen.h"
#include "screen/ticks.h"
#include "system/program_end.h"

namespace lorvant {
namespace {

// What the host said beyond the program's code ("drive X: is not mapped in LORVANT_DRIVES"),
// for the account and standard error; the box keeps its own texts.
void ReportDetail(ProgramContext& ctx, const ProgramError& error) {
  const std::string detail = error.what();
  if (detail.empty()) return;
  ctx.screen->Notice(detail);
  HostNotice(ctx, detail);
}

// Steps 6 to 11 of every reported failure: tones, the box, the wait, the end.
[[noreturn]] void ShowAndEnd(ProgramContext& ctx, int exitCode, const ProgramError* error,
                             const std::vector<std::string>& after = {}) {
  Sound(ctx, 1000, 2);
  Sound(ctx, 300, 1);
  Sound(ctx, 1000, 3);
  ShowErrorText(ctx);
  for (const std::string& line : after) ctx.screen->Report(line);
  if (error != nullptr) ReportDetail(ctx, *error);
  if (SomeoneWatches(ctx)) WaitSecondsOrKey(ctx, 10);  // time to read the box
  ctx.channels.CloseAll();
  ctx.screen->grid.Color(kWhite, kBlack);
  ctx.screen->grid.Locate(23, 1);
  EndProgram(exitCode);
}

[[noreturn]] void LogShowAndEnd(ProgramContext& ctx, ErrorLogEntry& log, int exitCode,
                                const ProgramError* error,
                                const std::vector<std::string>& after = {}) {
  log.Append(ctx.err.ErrorText[0]);
  log.Append("  " + ErrorCodeLine(ctx.err));
  // One more line, so that the entry's other lines stay as they always were.
  if (!ctx.err.ErrorCause.empty()) log.Append("  " + ctx.err.ErrorCause);
  for (const std::string& line : after) log.Append("  " + line);
  ShowAndEnd(ctx, exitCode, error, after);
}

}  // namespace

void ArmErrorHandler(ProgramContext& ctx, HandlerScope scope) { ctx.err.scope = scope; }

void ErrorHandler(ProgramContext& ctx, const ProgramError& error) {
  // A scan's entries held back from the panel are drawn before anything is drawn over them.
  if (ctx.screen) ctx.screen->Settle();
  const std::string failedFile = FailedFile(ctx, error);
  ctx.err.ErrorCause = CauseLine(ctx, error);
  ErrorLogEntry log(ctx);
  log.Heading();
  if (error.code() == kPermissionDenied) {
    if (ctx.err.RetryCount == 0) ReportDetail(ctx, error);
    PermissionDeniedRetry(ctx, log, failedFile);
    return;
  }
  const std::string memory = error.code() == 7 ? MemoryFigures() : std::string();
  ctx.err.ErrorText =
      ErrorTextFor(error.code(), ctx.err.scope, failedFile, ErrorCodeLine(ctx.err), memory);
  LogShowAndEnd(ctx, log, error.code(), &error);
}

void UnguardedFailure(ProgramContext& ctx, const ProgramError& error) {
  if (error.code() != kPermissionDenied) {
    ErrorHandler(ctx, error);
    EndProgram(error.code());  // not reached: only code 70 returns
  }
  const std::string failedFile = FailedFile(ctx, error);
  ctx.err.ErrorCause = CauseLine(ctx, error);
  ErrorLogEntry log(ctx);
  log.Heading();
  ctx.err.ErrorText = {"Permission denied opening file :", failedFile};
  LogShowAndEnd(ctx, log, error.code(), &error);
}

void FailAndEnd(ProgramContext& ctx, int exitCode, const std::string& line1,
                const std::string& line2, const std::string& cause,
                const std::vector<std::string>& after) {
  ErrorLogEntry log(ctx);
  log.Heading();
  ctx.err.ErrorText = {line1, line2};
  ctx.err.ErrorCause = cause;
  LogShowAndEnd(ctx, log, exitCode, nullptr, after);
}

}  // namespace lorvant
