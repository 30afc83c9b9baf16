#include "system/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace lorvant {
namespace {

// Both ends of a pipe, closed when it goes out of scope.
struct Pipe {
  int fds[2] = {-1, -1};
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  void CloseRead() {
    if (fds[0] >= 0) close(fds[0]);
    fds[0] = -1;
  }
  void CloseWrite() {
    if (fds[1] >= 0) close(fds[1]);
    fds[1] = -1;
  }
};

[[noreturn]] void ReportAndExit(int reportFd, int err) {
  ssize_t ignored = write(reportFd, &err, sizeof err);
  (void)ignored;
  _exit(127);
}

// In the forked child: only async-signal-safe calls until execv. The child starts with no
// signal blocked, whatever the caller had blocked; a failed execv sends its errno up the
// close-on-exec pipe, which the parent otherwise sees closed without data.
[[noreturn]] void ExecChild(char* const* argv, int reportFd, const std::vector<int>& inherited,
                            bool dieWithProgram, pid_t program) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int fd : inherited) {
    if (fcntl(fd, F_SETFD, 0) != 0) ReportAndExit(reportFd, errno);
  }
  if (dieWithProgram) {
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) ReportAndExit(reportFd, errno);
    // The program may have died before the request was made.
    if (getppid() != program) _exit(127);
  }
  execv(argv[0], argv);
  ReportAndExit(reportFd, errno);
}

// The errno that the child reported before it could exec, or 0 when the exec succeeded.
int ReadExecErrno(int fd) {
  int err = 0;
  ssize_t got;
  do {
    got = read(fd, &err, sizeof err);
  } while (got < 0 && errno == EINTR);
  return got == static_cast<ssize_t>(sizeof err) ? err : 0;
}

// Waits for pid, riding out signals that interrupt the wait.
int WaitFor(pid_t pid, int* status) {
  pid_t got;
  do {
    got = waitpid(pid, status, 0);
  } while (got < 0 && errno == EINTR);
  return got < 0 ? errno : 0;
}

ChildResult Failed(int err) { return ChildResult{ChildResult::Kind::kSpawnFailed, err}; }

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0 &&
         access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string ChildResult::Describe() const {
  switch (kind) {
    case Kind::kExited:
      return "exit status " + std::to_string(status);
    case Kind::kSignalled:
      return "killed by signal " + std::to_string(status);
    case Kind::kSpawnFailed:
      break;
  }
  return std::string("could not start: ") + std::strerror(status);
}

ChildResult RunChild(const std::vector<std::string>& argv, const ChildTies& ties) {
  if (argv.empty() || argv[0].empty()) return Failed(ENOENT);
  // Built before the fork: the child may not allocate.
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  // What we printed ourselves goes out before anything the child prints.
  std::fflush(nullptr);
  Pipe report;
  if (pipe2(report.fds, O_CLOEXEC) != 0) return Failed(errno);
  const pid_t program = getpid();
  pid_t pid = fork();
  if (pid < 0) return Failed(errno);
  if (pid == 0) {
    ExecChild(args.data(), report.fds[1], ties.inheritedFds, ties.dieWithProgram, program);
  }

  report.CloseWrite();
  int execErr = ReadExecErrno(report.fds[0]);
  int status = 0;
  int waitErr = WaitFor(pid, &status);
  if (execErr != 0) return Failed(execErr);
  if (waitErr != 0) return Failed(waitErr);
  if (WIFSIGNALED(status)) return ChildResult{ChildResult::Kind::kSignalled, WTERMSIG(status)};
  return ChildResult{ChildResult::Kind::kExited, WEXITSTATUS(status)};
}

std::string FindOnPath(const std::string& pathValue, const std::string& name) {
  return FindFirstOnPath(pathValue, {name});
}

std::string FindFirstOnPath(const std::string& pathValue, const std::vector<std::string>& names) {
  std::size_t start = 0;
  while (start <= pathValue.size()) {
    std::size_t end = pathValue.find(':', start);
    if (end == std::string::npos) end = pathValue.size();
    std::string dir = pathValue.substr(start, end - start);
    start = end + 1;
    if (dir.empty()) continue;  // never the current directory by accident
    if (dir.back() != '/') dir += '/';
    for (const std::string& name : names) {
      if (IsExecutableFile(dir + name)) return dir + name;
    }
  }
  return "";
}

}  // namespace lorvant
