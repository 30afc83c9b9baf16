// How lorzip ends: its exit codes, and the failure that carries one up to main together
// with the message for stderr.
#pragma once

#include <stdexcept>
#include <string>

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

class Failure : public std::runtime_error {
 public:
  Failure(ExitCode code, const std::string& message) : std::runtime_error(message), code_(code) {}
  ExitCode code() const { return code_; }

 private:
  ExitCode code_;
};

// The text of errno value err, for messages.
std::string ErrnoText(int err);

}  // namespace lorzip
