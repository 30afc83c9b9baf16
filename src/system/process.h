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

// What a child shares with the program beyond its standard streams.
struct ChildTies {
  // Descriptors the child keeps open across its exec (every other one of ours closes): an
  // open file description lock held through one of them stays held until the child is gone
  // too, so the child's work is covered by it.
  std::vector<int> inheritedFds;
  // The child is killed (SIGKILL) when the program dies, so that it never works on alone.
  bool dieWithProgram = false;
};

// Runs argv[0] (a path: it is not looked up on PATH, and a file that the kernel cannot
// execute is never handed to a shell) with the arguments argv[1..], and waits for it to end.
// A failed start, the exec in the child included, is kSpawnFailed with its errno.
ChildResult RunChild(const std::vector<std::string>& argv, const ChildTies& ties = {});

// The path of name in the first directory of PATH (split at ":") that holds a regular,
// executable file of that exact name; "" if none. Empty entries of PATH are skipped: an
// accidental "::" or a trailing ":" never makes the current directory a place to run
// programs from (write "." to mean it).
std::string FindOnPath(const std::string& pathValue, const std::string& name);

// The same search for several names at once: the first directory holding any of them wins,
// and within one directory the names are tried in the order given.
std::string FindFirstOnPath(const std::string& pathValue, const std::vector<std::string>& names);

}  // namespace lorvant
