// A child process started by argument vector (never through a shell), waited for, with its
// standard output and error going where ours go and its end told apart: spawn failure,
// signal, exit status.
#pragma once

#include <string>
#include <vector>

namespace lorvant {

struct ChildResult {
  enum class Kind { kExited, kSignalled, kSpawnFailed } kind = Kind::kSpawnFailed;
  int status = -1;  // exit status, signal number, or errno of the failed spawn
  bool Succeeded() const { return kind == Kind::kExited && status == 0; }
  std::string Describe() const;  // "exit status 2", "killed by signal 9", "could not start: ..."
};

ChildResult RunChild(const std::vector<std::string>& argv);

// The first directory of PATH (split at ":") holding an executable named name; "" if none.
std::string FindOnPath(const std::string& pathValue, const std::string& name);

}  // namespace lorvant
