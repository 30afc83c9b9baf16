/*
 * Turns the state recorded in ctx.progress into a cleanup and one closing sentence, then ends the
 * process. EndInterrupted closes the channels before TidyUp deletes anything, and the same
 * sentence goes to the log and to EndProgram.
 */
#include "commit/interrupted_purge.h"

#include <string>

#include "errors/orderly_stop.h"
#include "errors/quiet_file_ops.h"
#include "screen/screen.h"
#include "system/exit_codes.h"
#include "system/interrupt.h"
#include "system/program_end.h"
#include "system/program_error.h"

namespace lorvant {
namespace {

// Takes back an unfinished purge; returns what is on disk afterwards.
std::string TidyUp(ProgramContext& ctx) {
  PurgeProgress& progress = ctx.progress;
  if (progress.log.empty()) return "nothing was changed";
  // Tested before the plain logReplaced case, which would otherwise report a finished restore as a
  // purge.
  if (progress.restore && progress.logReplaced) return progress.log + " is restored";
  // Once the log is replaced, nothing is taken back: returning here skips the deletions and
  // withdrawPending, so the purged entries keep their pending copy.
  if (progress.logReplaced) {
    return progress.archived
               ? progress.log + " is purged and its purged entries are archived"
               : progress.log + " is purged; its purged entries wait in PENDING for the next run";
  }
  int16_t failed = 0;
  for (const std::string& host : progress.sideFiles) DeleteFile(ctx, host, failed);
  std::string left =
      progress.log + " is as it was; nothing was " + (progress.restore ? "restored" : "purged");
  if (progress.withdrawPending) {
    try {
      // A ProgramError here only extends the sentence, so the stop is still logged and the exit
      // code still set.
      progress.withdrawPending();
    } catch (const ProgramError& error) {
      left += " (its purged entries wait in PENDING as well: " + error.detail() + ")";
    }
  }
  if (failed != 0) left += " (a side file could not be removed; the next run removes it)";
  return left;
}

}  // namespace

void EndInterrupted(ProgramContext& ctx, int signal) {
  // The stop must not be stopped again: whatever else arrives now waits for the end.
  InterruptShield shield(ctx);
  ctx.channels.CloseAll();
  // Building this string runs the cleanup, so its outcome is known before anything is logged.
  const std::string line =
      std::string("Interrupted by ") + SignalName(signal) + ": " + TidyUp(ctx) + ".";
  LogOrderlyStop(ctx, line);
  ctx.channels.CloseAll();
  Grid& grid = ctx.screen->grid;
  grid.Color(kWhite, kBlack);
  grid.Locate(24, 1);
  // For example, SIGTERM (15) ends with 128 + 15 = 143.
  EndProgram(kExitSignalBase + signal, line);
}

}  // namespace lorvant
