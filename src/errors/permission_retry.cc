#include "errors/permission_retry.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "errors/error_texts.h"
#include "errors/timed_wait.h"
#include "screen/panel_handles.h"
#include "screen/screen.h"
#include "screen/ticks.h"
#include "system/exit_codes.h"
#include "system/program_end.h"

namespace lorvant {
namespace {

// The panel is 57 wide; its lines start in column 2 after two blanks.
constexpr std::size_t kPanelTextWidth = 57 - 1 - 2;

void PanelLine(Panels& panels, int row, int fore, const std::string& text) {
  panels.PanelLocate(row, 2);
  panels.PanelColor(fore, kLightGray);
  panels.PanelPrint(-1, text);
}

// The last line of an entry that names the file: what held it and which file, so that the
// log says it whichever of the retries it was written by.
void AppendCause(ProgramContext& ctx, ErrorLogEntry& log) {
  if (!ctx.err.ErrorCause.empty()) log.Append("  " + ctx.err.ErrorCause);
}

// The retries this run allows: the retry procedure's 40, or as many of 5 seconds as --wait
// leaves room for (the last one shorter where it ends between two).
int RetryBudget(const ProgramContext& ctx) {
  if (!ctx.mode.waitSeconds) return kRetryBudget;
  return (*ctx.mode.waitSeconds + kRetrySeconds - 1) / kRetrySeconds;
}

// The ticks of a full wait before a retry: 5 seconds, give or take up to kRetrySpreadTicks
// (about a quarter of a second), drawn at random for each wait. A node that locks the file
// for part of every period that divides 5 seconds (0.5 s, 1 s, ...) would otherwise be met
// in the same phase by every retry, and a purge that met it locked once would meet it locked
// 40 times; with a spread of about half a second every retry meets such a locker in a phase
// of its own, and a longer period drifts by the sum of the spreads. On average the waits stay
// 5 seconds, the 40 retries about 200 seconds.
uint32_t RetryTicks() {
  static std::minstd_rand spread(std::random_device{}());
  std::uniform_int_distribution<int> offset(-kRetrySpreadTicks, kRetrySpreadTicks);
  return static_cast<uint32_t>(std::lrint(kRetrySeconds * kTicksPerSecond) + offset(spread));
}

int SecondsBeforeRetry(const ProgramContext& ctx) {
  if (!ctx.mode.waitSeconds) return kRetrySeconds;
  return std::min(kRetrySeconds, *ctx.mode.waitSeconds - ctx.err.RetryCount * kRetrySeconds);
}

[[noreturn]] void GiveUp(ProgramContext& ctx, ErrorLogEntry& log, Panels& panels,
                         const std::string (&lines)[3]) {
  // Given up before the first retry (--wait 0): the entry still names the file.
  if (ctx.err.RetryCount == 0) {
    for (const std::string& line : lines) log.Append(line);
  }
  // "Tried 40 Times.  Aborting." as it always read; a wait that allowed no retry says so.
  const int tries = ctx.err.RetryCount;
  const std::string line = tries == 0   ? std::string("  Not tried again (--wait 0).  Aborting.")
                           : tries == 1 ? std::string("  Tried 1 Time.  Aborting.")
                                        : "  Tried " + std::to_string(tries) + " Times.  Aborting.";
  PanelLine(panels, 6, kBlack, line);
  log.Append(line);
  AppendCause(ctx, log);
  Sound(ctx, 1000, 1.5);
  Sound(ctx, 100, 0.5);
  if (SomeoneWatches(ctx)) WaitSecondsOrKey(ctx, 10);  // time to read the box
  ctx.channels.CloseAll();
  panels.PanelClose(kRetryPanel);
  ctx.screen->grid.Color(kWhite, kBlack);
  ctx.screen->grid.Locate(23, 1);
  EndProgram(kExitStillLocked);
}

}  // namespace

void PermissionDeniedRetry(ProgramContext& ctx, ErrorLogEntry& log, const std::string& failedFile) {
  Panels& panels = ctx.screen->panels;
  PanelSpec spec{14,     12,    19,    68,    kBlack, kLightGray, kRed,      kLightGray,
                 kWhite, false, false, false, true,   1,          " Error !"};
  panels.PanelOpen(kRetryPanel, spec);
  const std::string lines[] = {"  Permission denied opening file :", "  " + failedFile,
                               "  " + ErrorCodeLine(ctx.err)};
  PanelLine(panels, 1, kRed, lines[0]);
  PanelLine(panels, 2, kRed, lines[1]);
  PanelLine(panels, 4, kBlack, lines[2]);
  // Row 5 is free: the host's cause, cut to the panel keeping its end.
  if (!ctx.err.ErrorCause.empty()) {
    PanelLine(panels, 5, kBlack, "  " + KeepTheEnd(ctx.err.ErrorCause, kPanelTextWidth));
  }
  panels.PanelSeparator(3);
  if (ctx.err.RetryCount == 1) {
    for (const std::string& line : lines) log.Append(line);
    AppendCause(ctx, log);
    log.Append("");
  } else if (ctx.err.RetryCount == 0) {
    for (const std::string& line : lines) ctx.screen->Notice(line);
  }
  if (ctx.err.RetryCount >= RetryBudget(ctx)) GiveUp(ctx, log, panels, lines);
  const int seconds = SecondsBeforeRetry(ctx);
  const std::string retry = "  ReTry #" + std::to_string(ctx.err.RetryCount + 1) + " in " +
                            std::to_string(seconds) + (seconds == 1 ? " Second" : " Seconds");
  PanelLine(panels, 6, kBlack, retry);
  log.Append(retry);
  if (ctx.err.RetryCount == 0) AppendCause(ctx, log);
  if (seconds == kRetrySeconds) {
    WaitTicksOrKey(ctx, RetryTicks());
  } else {
    WaitSecondsOrKey(ctx, seconds);  // the last, shorter wait that --wait leaves room for
  }
  ++ctx.err.RetryCount;
  panels.PanelClose(kRetryPanel);
}

}  // namespace lorvant
