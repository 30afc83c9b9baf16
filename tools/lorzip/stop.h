// How lorzip ends: its exit codes, and the stop of a step that failed. The file boundary
// below lorzip reports a failure as a ProgramError (system/program_error.h); the step that
// called it knows what the failure means for lorzip, and returns a Stop, which goes up, as a
// value, to Run, which prints it and returns its code.
#pragma once

#include <string>

#include "system/program_error.h"

namespace lorzip {

enum class ExitCode {
  kOk = 0,
  kInternal = 1,         // an unexpected failure (out of memory, ...)
  kUsage = 2,            // bad arguments
  kSourceFile = 3,       // FILE is missing, unreadable or not a regular file
  kArchiveUnusable = 4,  // ARCHIVE exists but is not a regular file, unreadable or not a ZIP
  kWriteFailed = 5,      // the new archive could not be written or flushed (full disk, ...)
  kVerifyFailed = 6,     // the archive, read back, does not hold FILE's bytes
  kNotRemoved = 7,       // FILE is stored in the archive, but could not be removed (-m)
};

// A step that failed: lorzip's exit code and the line for stderr (after "lorzip: ").
struct Stop {
  ExitCode code;
  std::string message;
};

// The host's cause of a failure, for a message: "No such file or directory".
inline std::string CauseOf(const lorvant::ProgramError& error) {
  return error.detail().empty() ? error.what() : error.detail();
}

}  // namespace lorzip
