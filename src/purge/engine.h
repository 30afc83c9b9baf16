// What a purge engine hands back to the dispatcher when it does not end the program itself
// (a completed purge ends it with exit code 10). Each early stop has been shown and written
// to LORVANT.ERR by the engine; the dispatcher ends the program with its exit code.
#pragma once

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

}  // namespace lorvant
