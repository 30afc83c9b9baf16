// A child process started by argument vector (never through a shell), waited for, with its
// standard output and error going where ours go and its end told apart: spawn failure,
// signal, exit status.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "system/folder.h"

namespace lorvant {

// An argument vector as a shell would take it: each argument bare where it holds nothing a
// shell reads, else in single quotes. For showing what is run; nothing runs through a shell.
std::string ShownCommandLine(const std::vector<std::string>& argv);
// text in single quotes, as a shell reads it back unchanged.
std::string ShellQuoted(std::string_view text);

struct ChildResult {
  // kStopped: the program stopped it (ChildSetup::stopWanted), its whole process group.
  enum class Kind { kExited, kSignalled, kSpawnFailed, kStopped } kind = Kind::kSpawnFailed;
  int status = -1;  // exit status, signal number, or errno of the failed spawn
  // The last line that isn't blank the child wrote to standard error (ChildSetup::
  // keepLastErrorLine), without its line end and cut to 200 bytes.
  std::string lastErrorLine;
  bool Succeeded() const { return kind == Kind::kExited && status == 0; }
  // "exit status 2", "killed by signal 9", "could not start: ...", "stopped"
  std::string Describe() const;
};

// Where and as whom a child runs, when not as the program itself.
struct ChildSetup {
  int workingFolderFd = -1;  // the child starts in this held folder (fchdir)
  int umask = -1;            // the child's umask, when not -1
  // When switched, the child runs as that user, without the loader's variables (LD_PRELOAD,
  // LD_LIBRARY_PATH, LD_AUDIT) of ours.
  const FolderRights* rights = nullptr;
  std::vector<std::string> extraEnv;  // "NAME=value", in place of any NAME we have
  // Descriptors of ours left open in the child (a report channel, say): an open file
  // description lock held through one of them stays held until the child is gone too, so
  // that the child's work is covered.
  std::vector<int> keptFds;
  // The child is killed (SIGKILL) when the program dies, so that it never works on alone.
  bool dieWithProgram = false;
  // The child runs in a process group of its own, under a small guard process of ours (in a
  // group of its own too) that is the subreaper of everything the child starts: when the
  // child ends, when a stop is asked for, and when the program dies, however it dies, the
  // guard kills (SIGKILL) the child's whole tree, its group and every process that became the
  // guard's when its parent died, setsid children included, and only then goes itself. So a
  // child that is a script takes all of its own children with it, and nothing it started
  // works on once RunChild has returned. Implies dieWithProgram. The terminal's keys then
  // signal the program alone.
  bool ownProcessGroup = false;
  // With ownProcessGroup: asked before the wait and whenever a signal of the program
  // (SIGINT, SIGTERM, SIGHUP) cuts it short. True kills the child's whole tree, and RunChild
  // returns kStopped once it is gone.
  std::function<bool()> stopWanted;
  // With ownProcessGroup: the child's standard error passes through us to ours, and its last
  // line is kept in ChildResult::lastErrorLine.
  bool keepLastErrorLine = false;
};

// Runs argv[0] (a path: it is not looked up on PATH, and a file that the kernel cannot
// execute is never handed to a shell) with the arguments argv[1..], and waits for it to end.
// A failed start, the exec in the child included, is kSpawnFailed with its errno.
ChildResult RunChild(const std::vector<std::string>& argv, const ChildSetup& setup = {});

// A channel through which a child reports back to us: an anonymous file in memory that the
// child receives open (one of ChildSetup::keptFds) and writes, and that we read once it has
// ended. Only the child it is given to can write it.
class ChildReport {
 public:
  ChildReport();  // fd() is -1 when no such file could be made: then nothing is reported
  ~ChildReport();
  ChildReport(const ChildReport&) = delete;
  ChildReport& operator=(const ChildReport&) = delete;
  int fd() const { return fd_; }
  // What the child wrote, at most the first 64 KiB.
  std::string Read() const;

 private:
  int fd_ = -1;
};

// The path of name in the first directory of PATH (split at ":") that holds a regular,
// executable file of that exact name; "" if none. Empty entries of PATH are skipped: an
// accidental "::" or a trailing ":" never makes the current directory a place to run
// programs from (write "." to mean it).
std::string FindOnPath(const std::string& pathValue, const std::string& name);

// The same search for several names at once: the first directory holding any of them wins,
// and within one directory the names are tried in the order given.
std::string FindFirstOnPath(const std::string& pathValue, const std::vector<std::string>& names);

}  // namespace lorvant
