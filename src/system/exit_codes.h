// The program's exit codes, one meaning each. Every orderly stop that leaves the job undone is
// below 10, so a batch file's `IF ERRORLEVEL 10` is false for all of them; it is true for the
// failures too (20, 21 and the error numbers from 51 up), so a batch file or scheduler that
// wants "the purge ran" tests for 10 itself. None of these numbers is an error number of the
// error handler (5, 6, 7 and 9 are, below 10). A signal ends the run with 128 + its number.
#pragma once

namespace lorvant {

inline constexpr int kExitNothingDone = 0;        // help shown, dry run ended, nothing to do
inline constexpr int kExitStillLocked = 1;        // "Permission denied" after every retry
inline constexpr int kExitUsage = 2;              // unknown command or a rejected argument
inline constexpr int kExitInstallation = 3;       // installation unusable (not configured, no
                                                  // text file, no lock file, no node record)
inline constexpr int kExitBoardFileMissing = 4;   // PCBoard.dat or the log missing or unnamed
inline constexpr int kExitUndatableLine = 8;      // a log line whose date cannot be read
inline constexpr int kExitPurged = 10;            // a purge ran to its totals
inline constexpr int kExitLogNotReplaced = 20;    // the log is as it was; .NEW keeps the kept
inline constexpr int kExitNotArchived = 21;       // purged entries wait in the pending folder
inline constexpr int kExitLogHasOtherNames = 22;  // the log has more than one name (hard
                                                  // links): refused before anything changed
inline constexpr int kExitSignalBase = 128;       // + the signal's number

}  // namespace lorvant
