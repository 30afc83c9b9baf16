// LORVANT.ERR, the append-only text log of failures (lines end with CR LF). It lives in the
// board directory of the node record; before a node record is read (or when its board
// directory is two characters or shorter) in the root of drive C: when LORVANT_DRIVES maps
// it, otherwise in the home directory. A log that cannot be written sends its entry to
// standard error instead, so that no failure goes unrecorded.
#pragma once

#include <string>

#include "purge/program_context.h"
#include "system/file.h"

namespace lorvant {

// The host path of the log. Clears BoardDir in the node record when it is two characters or
// shorter. Throws ProgramError when the place cannot be resolved (an unmapped drive).
std::string ErrorLogPath(ProgramContext& ctx);

// One handler call's lines of the log. Each line also goes to the headless account.
class ErrorLogEntry {
 public:
  // Closes the log channel if it is open and opens the log for appending on it (read and
  // write access in the main scope, write only in the purge scope).
  explicit ErrorLogEntry(ProgramContext& ctx);
  // The separator of 63 "*" and the header with date, time and program, while RetryCount
  // is 0 or 1.
  void Heading();
  void Append(const std::string& line);
  // Where the lines went: the host path, or "" when they went to standard error.
  const std::string& where() const { return where_; }

 private:
  void FallBack(const std::string& why);
  ProgramContext& ctx_;
  File* file_ = nullptr;
  std::string where_;
};

}  // namespace lorvant
