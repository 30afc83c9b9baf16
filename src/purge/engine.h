// What a purge engine hands back to the dispatcher: the exit code its run comes to (10 for a
// completed purge, 0 for a completed dry run) and, for a run that stopped early, why. Each
// early stop has been shown and written to LORVANT.ERR by the engine; the dispatcher (and the
// --all-nodes loop) reads the result. What the account says is in the run's record
// (purge/purge_run.h).
#pragma once

#include <optional>

#include "system/exit_codes.h"

namespace lorvant {

// The two logs a purge works on, each with its engine.
enum class LogEngine { kDownloadList, kCallerLog };

enum class EngineOutcome {
  kArgumentRejected,  // the dispatcher shows the help panel (kExitUsage)
  kNoNodeRecord,      // Lorvant.cfg holds no node record (kExitInstallation)
  kBoardFileMissing,  // PCBoard.dat or the log missing, or PCBoard.dat names no log
  kLogNotReplaced,    // the purged-lines file vanished before the log was replaced
  kLogPurgedAlready,  // --all-nodes: a node before this one purged the same log
  kLogSkipped,        // --all-nodes --skip-missing: the node's log does not exist yet
};

inline int ExitCodeOf(EngineOutcome outcome) {
  switch (outcome) {
    case EngineOutcome::kArgumentRejected:
      return kExitUsage;
    case EngineOutcome::kNoNodeRecord:
      return kExitInstallation;
    case EngineOutcome::kBoardFileMissing:
      return kExitBoardFileMissing;
    case EngineOutcome::kLogNotReplaced:
      return kExitLogNotReplaced;
    case EngineOutcome::kLogPurgedAlready:
    case EngineOutcome::kLogSkipped:
      return kExitNothingDone;
  }
  return kExitUsage;
}

struct EngineResult {
  int exitCode = kExitNothingDone;
  std::optional<EngineOutcome> stop;  // nullopt: the purge ran to its totals

  EngineResult(int code) : exitCode(code) {}  // NOLINT: a completed run is its exit code
  EngineResult(EngineOutcome outcome) : exitCode(ExitCodeOf(outcome)), stop(outcome) {}  // NOLINT
};

}  // namespace lorvant
