// A file, disk, device or memory failure, carrying the program's numeric error code
// (53 file not found, 61 disk full, 70 permission denied, ...), the operation and the path.
// Host failures (errno) become codes in one table, in program_error.cc.
#pragma once

#include <stdexcept>
#include <string>

namespace lorvant {

class ProgramError : public std::runtime_error {
 public:
  ProgramError(int code, std::string operation, std::string path, std::string detail = {});
  int code() const { return code_; }
  const std::string& operation() const { return operation_; }
  const std::string& path() const { return path_; }
  // The host's cause in words ("Permission denied", "locked by another process"), or "".
  const std::string& detail() const { return detail_; }

 private:
  int code_;
  std::string operation_;
  std::string path_;
  std::string detail_;
};

// The program's error code for a host errno value: the one mapping table.
int ErrorCodeFromErrno(int err);

// Throws a ProgramError for errno value err.
[[noreturn]] void ThrowErrno(int err, const std::string& operation, const std::string& path);

}  // namespace lorvant
