#include "system/process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace lorvant {

std::string ShownCommandLine(const std::vector<std::string>& argv) {
  static constexpr std::string_view kSafe =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789@%_+=:,./-";
  std::string line;
  for (const std::string& arg : argv) {
    if (!line.empty()) line += ' ';
    if (!arg.empty() && arg.find_first_not_of(kSafe) == std::string::npos) {
      line += arg;
      continue;
    }
    line += ShellQuoted(arg);
  }
  return line;
}

std::string ShellQuoted(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}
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

// What comes up the close-on-exec report pipe from the forked side: the errno of a start
// that failed before the exec, and, from the guard of a child in its own group, the child's
// wait status. A pipe seen closed without data means the exec succeeded.
struct Report {
  enum Kind : int { kExecFailed = 1, kWaitStatus = 2 } kind;
  int value;
};

void SendReport(int reportFd, Report::Kind kind, int value) {
  const Report report{kind, value};
  ssize_t ignored = write(reportFd, &report, sizeof report);
  (void)ignored;
}

// In the forked child: only async-signal-safe calls until execv. The child starts with no
// signal blocked, whatever the caller had blocked; a failed execv sends its errno up the
// close-on-exec pipe, which the parent otherwise sees closed without data.
[[noreturn]] void ReportAndExit(int reportFd) {
  SendReport(reportFd, Report::kExecFailed, errno);
  _exit(127);
}

// The child's user (groups first, the user last, for good), folder and umask. program: the
// process whose death kills the child, or 0 (a guard of ours does that).
void SetUpChild(const ChildSetup& setup, int reportFd, pid_t program) {
  if (setup.rights != nullptr && setup.rights->switched) {
    const FolderRights& rights = *setup.rights;
    if (setgroups(rights.groups.size(), rights.groups.data()) != 0 ||
        setresgid(rights.gid, rights.gid, rights.gid) != 0 ||
        setresuid(rights.uid, rights.uid, rights.uid) != 0) {
      ReportAndExit(reportFd);
    }
  }
  if (setup.workingFolderFd >= 0 && fchdir(setup.workingFolderFd) != 0) ReportAndExit(reportFd);
  if (setup.umask >= 0) umask(static_cast<mode_t>(setup.umask));
  for (int fd : setup.keptFds) {
    if (fcntl(fd, F_SETFD, 0) != 0) ReportAndExit(reportFd);
  }
  // Asked for after the change of user, which clears it.
  if (setup.dieWithProgram && program != 0) {
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) ReportAndExit(reportFd);
    // The program may have died before the request was made.
    if (getppid() != program) _exit(127);
  }
}

[[noreturn]] void ExecChild(char* const* argv, char* const* envp, const ChildSetup& setup,
                            int reportFd, pid_t program) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  SetUpChild(setup, reportFd, program);
  execve(argv[0], argv, envp);
  ReportAndExit(reportFd);
}

// One report from the forked side; false at the pipe's end.
bool ReadReport(int fd, Report& report) {
  ssize_t got;
  do {
    got = read(fd, &report, sizeof report);
  } while (got < 0 && errno == EINTR);
  return got == static_cast<ssize_t>(sizeof report);
}

// The errno that the child reported before it could exec, or 0 when the exec succeeded.
int ReadExecErrno(int fd) {
  Report report{};
  return ReadReport(fd, report) && report.kind == Report::kExecFailed ? report.value : 0;
}

// Waits for pid, riding out signals that interrupt the wait.
int WaitFor(pid_t pid, int* status) {
  pid_t got;
  do {
    got = waitpid(pid, status, 0);
  } while (got < 0 && errno == EINTR);
  return got < 0 ? errno : 0;
}

// The variables that make the dynamic loader load code of their choosing into a program.
bool IsLoaderVariable(std::string_view entry) {
  for (std::string_view name : {"LD_PRELOAD=", "LD_LIBRARY_PATH=", "LD_AUDIT="}) {
    if (entry.substr(0, name.size()) == name) return true;
  }
  return false;
}

// Our environment with the variables of extra put in place of ours of the same names. A
// child that runs as another user gets none of the loader's variables, as sudo and the loader
// itself (for set-user-ID programs) do at a change of user: what we load is no business of its.
std::vector<char*> ChildEnvironment(const std::vector<std::string>& extra, bool otherUser) {
  std::vector<char*> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string_view entry(*e);
    if (otherUser && IsLoaderVariable(entry)) continue;
    bool replaced = std::any_of(extra.begin(), extra.end(), [&](const std::string& x) {
      std::size_t eq = x.find('=');
      return entry.substr(0, eq + 1) == std::string_view(x).substr(0, eq + 1);
    });
    if (!replaced) env.push_back(*e);
  }
  for (const std::string& x : extra) env.push_back(const_cast<char*>(x.c_str()));
  env.push_back(nullptr);
  return env;
}

ChildResult Failed(int err) { return ChildResult{ChildResult::Kind::kSpawnFailed, err, {}}; }

ChildResult FromWaitStatus(int status) {
  if (WIFSIGNALED(status)) return ChildResult{ChildResult::Kind::kSignalled, WTERMSIG(status), {}};
  return ChildResult{ChildResult::Kind::kExited, WEXITSTATUS(status), {}};
}

// ---- A child in a process group of its own -------------------------------------------------

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t kErrorLineLimit = 200;

void SetAction(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

// ---- In the forked guard, which never execs: async-signal-safe calls only ------------------

// The number that text (up to end) begins with; -1 when it begins with none.
long LeadingNumber(const char* text, const char* end) {
  long n = -1;
  for (; text < end && *text >= '0' && *text <= '9'; ++text)
    n = (n < 0 ? 0 : n * 10) + (*text - '0');
  return n;
}

// The parent of process pid, from /proc/PID/stat (the field after the state, which follows
// the last ")" of the command name); -1 when it cannot be read.
long ParentOf(const char* pid) {
  char path[64] = "/proc/";
  std::size_t at = 6;
  for (const char* p = pid; *p != '\0' && at + 6 < sizeof path; ++p) path[at++] = *p;
  for (const char* p = "/stat"; *p != '\0'; ++p) path[at++] = *p;
  path[at] = '\0';
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char stat[1024];
  const ssize_t got = read(fd, stat, sizeof stat);
  close(fd);
  if (got <= 0) return -1;
  const char* end = stat + got;
  const char* close = nullptr;
  for (const char* p = stat; p < end; ++p) {
    if (*p == ')') close = p;
  }
  // ") S PPID ..."
  if (close == nullptr || close + 4 >= end) return -1;
  return LeadingNumber(close + 4, end);
}

// Appends the decimal digits of n to text at at.
std::size_t PutNumber(char* text, std::size_t at, long n) {
  char digits[24];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (count > 0) text[at++] = digits[--count];
  return at;
}

// Kills the children that the kernel lists for the guard (/proc/PID/task/PID/children); false
// when it keeps no such list.
bool KillListedChildren(long self) {
  char path[96] = "/proc/";
  std::size_t at = PutNumber(path, 6, self);
  for (const char* p = "/task/"; *p != '\0'; ++p) path[at++] = *p;
  at = PutNumber(path, at, self);
  for (const char* p = "/children"; *p != '\0'; ++p) path[at++] = *p;
  path[at] = '\0';
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char list[4096];
  ssize_t got;
  while ((got = read(fd, list, sizeof list)) > 0) {
    for (const char* p = list; p < list + got;) {
      const char* start = p;
      while (p < list + got && *p != ' ') ++p;
      const long pid = LeadingNumber(start, p);
      if (pid > 0) kill(static_cast<pid_t>(pid), SIGKILL);
      ++p;
    }
    if (got < static_cast<ssize_t>(sizeof list)) break;
  }
  close(fd);
  return true;
}

// Kills every child of the guard: the archiver, and whatever of its descendants became ours
// when their parents died (the guard is their subreaper), setsid children included.
void KillChildren() {
  const long self = getpid();
  if (KillListedChildren(self)) return;
  const int proc = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (proc < 0) return;
  alignas(8) char buffer[8192];
  for (;;) {
    const long got = syscall(SYS_getdents64, proc, buffer, sizeof buffer);
    if (got <= 0) break;
    for (long at = 0; at < got;) {
      struct Entry {
        uint64_t ino;
        int64_t off;
        unsigned short reclen;
        unsigned char type;
        char name[1];
      };
      const Entry* entry = reinterpret_cast<const Entry*>(buffer + at);
      at += entry->reclen;
      const char* name = entry->name;
      if (*name < '1' || *name > '9') continue;
      const long pid = LeadingNumber(name, name + 32);
      if (pid > 0 && pid != self && ParentOf(name) == self) kill(static_cast<pid_t>(pid), SIGKILL);
    }
  }
  close(proc);
}

// The archiver's whole tree goes: its group, every process that became the guard's, and what
// becomes the guard's as those die, until the guard has no child left. A process is made a
// child of the guard before its parent can be reaped, so no descendant is left when none is.
// Returns the child's wait status when the child was reaped here, else -1.
int KillTree(pid_t child) {
  int childStatus = -1;
  for (;;) {
    kill(-child, SIGKILL);
    KillChildren();
    int status = 0;
    const pid_t gone = waitpid(-1, &status, 0);
    if (gone == child) childStatus = status;
    if (gone < 0 && errno == ECHILD) break;
  }
  return childStatus;
}

// In the forked guard. It sits in a process group of its own (the terminal's keys do not
// reach it; the stop signals are ignored: the program decides), starts the child in a group
// of the child's own and is the subreaper of everything the child starts. It waits for the
// child and for SIGUSR1, which comes when the program dies (its parent-death signal) or asks
// for a stop. Either way, and once the child has ended, the child's whole tree is killed
// before the guard goes: nothing that the archiver started works on after it, not even a
// child that left its process group (setsid). The child's wait status is reported last.
[[noreturn]] void RunGuard(char* const* argv, char* const* envp, const ChildSetup& setup,
                           int reportFd, int errorFd, pid_t program) {
  setpgid(0, 0);
  for (int signal : kStopSignals) SetAction(signal, SIG_IGN);
  sigset_t waited;
  sigemptyset(&waited);
  sigaddset(&waited, SIGUSR1);
  sigaddset(&waited, SIGCHLD);
  sigprocmask(SIG_SETMASK, &waited, nullptr);
  if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) ReportAndExit(reportFd);
  if (prctl(PR_SET_PDEATHSIG, SIGUSR1) != 0) ReportAndExit(reportFd);
  if (getppid() != program) _exit(127);  // the program died before the request
  const pid_t child = fork();
  if (child < 0) ReportAndExit(reportFd);
  if (child == 0) {
    setpgid(0, 0);
    for (int signal : kStopSignals) SetAction(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (errorFd >= 0 && dup2(errorFd, STDERR_FILENO) < 0) ReportAndExit(reportFd);
    SetUpChild(setup, reportFd, 0);
    execve(argv[0], argv, envp);
    ReportAndExit(reportFd);
  }
  setpgid(child, child);  // here as well, before the first kill of its group
  if (errorFd >= 0) close(errorFd);
  int status = -1;
  for (bool ended = false; !ended;) {
    siginfo_t info;
    const int signal = sigwaitinfo(&waited, &info);
    if (signal == SIGUSR1) {
      KillTree(child);
      _exit(0);
    }
    // Children that became ours end too: each is reaped, the archiver's status kept.
    int reaped = 0;
    for (pid_t gone; (gone = waitpid(-1, &reaped, WNOHANG)) > 0;) {
      if (gone == child) status = reaped, ended = true;
    }
  }
  KillTree(child);
  SendReport(reportFd, Report::kWaitStatus, status);
  _exit(0);
}

// The child's standard error on its way to ours, with its last line that isn't blank.
class ErrorTail {
 public:
  void Take(const char* data, std::size_t n) {
    for (std::size_t done = 0; done < n;) {
      const ssize_t put = write(STDERR_FILENO, data + done, n - done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) break;  // nobody reads our standard error: the child goes on all the same
      done += static_cast<std::size_t>(put);
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (data[i] == '\n') {
        Keep();
        line_.clear();
      } else if (line_.size() < kErrorLineLimit) {
        line_ += data[i];
      }
    }
  }
  std::string Last() {
    Keep();
    return last_;
  }

 private:
  void Keep() {
    std::string line = line_;
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    if (line.find_first_not_of(" \t") != std::string::npos) last_ = line;
  }
  std::string line_, last_;
};

// Reads what the child wrote to its standard error; false at the pipe's end (or when nothing
// more is there now, for a non-blocking read).
bool ReadErrors(int fd, ErrorTail& tail) {
  char buffer[4096];
  ssize_t got;
  do {
    got = read(fd, buffer, sizeof buffer);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return false;
  tail.Take(buffer, static_cast<std::size_t>(got));
  return true;
}

ChildResult RunInOwnGroup(char* const* argv, char* const* envp, const ChildSetup& setup) {
  Pipe report, errors;
  if (pipe2(report.fds, O_CLOEXEC) != 0) return Failed(errno);
  if (setup.keepLastErrorLine && pipe2(errors.fds, O_CLOEXEC) != 0) return Failed(errno);
  // The stop signals reach the program only inside the wait below, so that none noted just
  // before it goes unseen until the child ends.
  sigset_t stops, before;
  sigemptyset(&stops);
  for (int signal : kStopSignals) sigaddset(&stops, signal);
  pthread_sigmask(SIG_BLOCK, &stops, &before);
  const pid_t self = getpid();
  const pid_t guard = fork();
  if (guard < 0) {
    const int err = errno;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return Failed(err);
  }
  if (guard == 0) RunGuard(argv, envp, setup, report.fds[1], errors.fds[1], self);
  // Set here as well: the kill below must find the group even if the guard has not run yet.
  setpgid(guard, guard);
  report.CloseWrite();
  errors.CloseWrite();
  ErrorTail tail;
  Report got{};
  int execErr = 0, status = -1;
  bool stopped = false;
  for (bool reading = errors.fds[0] >= 0;;) {
    if (!stopped && setup.stopWanted && setup.stopWanted()) {
      // The guard ends the child's whole tree, and then itself.
      kill(guard, SIGUSR1);
      stopped = true;
    }
    pollfd fds[2] = {{report.fds[0], POLLIN, 0}, {errors.fds[0], POLLIN, 0}};
    if (ppoll(fds, reading ? 2 : 1, nullptr, &before) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (reading && fds[1].revents != 0) reading = ReadErrors(errors.fds[0], tail);
    if (fds[0].revents == 0) continue;
    if (!ReadReport(report.fds[0], got)) break;  // the guard is gone
    if (got.kind == Report::kExecFailed) execErr = got.value;
    if (got.kind == Report::kWaitStatus) status = got.value;
  }
  if (errors.fds[0] >= 0) {
    // What is left in the pipe; a grandchild that still holds it open is not waited for.
    fcntl(errors.fds[0], F_SETFL, O_NONBLOCK);
    while (ReadErrors(errors.fds[0], tail)) {
    }
  }
  int guardStatus = 0;
  const int waitErr = WaitFor(guard, &guardStatus);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  ChildResult result;
  if (stopped) {
    result = ChildResult{ChildResult::Kind::kStopped, 0, {}};
  } else if (execErr != 0) {
    result = Failed(execErr);
  } else if (status >= 0) {
    result = FromWaitStatus(status);
  } else if (waitErr != 0) {
    result = Failed(waitErr);
  } else {
    result = FromWaitStatus(guardStatus);  // the guard itself was killed
  }
  result.lastErrorLine = tail.Last();
  return result;
}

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
    case Kind::kStopped:
      return "stopped";
    case Kind::kSpawnFailed:
      break;
  }
  return std::string("could not start: ") + std::strerror(status);
}

ChildResult RunChild(const std::vector<std::string>& argv, const ChildSetup& setup) {
  if (argv.empty() || argv[0].empty()) return Failed(ENOENT);
  // A child that starts in another folder still runs the program named from here.
  std::string program = argv[0];
  if (setup.workingFolderFd >= 0 && program[0] != '/') {
    char here[4096];
    if (getcwd(here, sizeof here) == nullptr) return Failed(errno);
    program = std::string(here) + "/" + program;
  }
  // Built before the fork: the child may not allocate.
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args[0] = program.data();
  args.push_back(nullptr);
  std::vector<char*> env =
      ChildEnvironment(setup.extraEnv, setup.rights != nullptr && setup.rights->switched);
  if (setup.ownProcessGroup) {
    std::fflush(nullptr);
    return RunInOwnGroup(args.data(), env.data(), setup);
  }

  // What we printed ourselves goes out before anything the child prints.
  std::fflush(nullptr);
  Pipe report;
  if (pipe2(report.fds, O_CLOEXEC) != 0) return Failed(errno);
  const pid_t self = getpid();
  pid_t pid = fork();
  if (pid < 0) return Failed(errno);
  if (pid == 0) ExecChild(args.data(), env.data(), setup, report.fds[1], self);

  report.CloseWrite();
  int execErr = ReadExecErrno(report.fds[0]);
  int status = 0;
  int waitErr = WaitFor(pid, &status);
  if (execErr != 0) return Failed(execErr);
  if (waitErr != 0) return Failed(waitErr);
  return FromWaitStatus(status);
}

ChildReport::ChildReport() { fd_ = memfd_create("lorvant-child-report", MFD_CLOEXEC); }

ChildReport::~ChildReport() {
  if (fd_ >= 0) close(fd_);
}

std::string ChildReport::Read() const {
  std::string text;
  if (fd_ < 0) return text;
  char buffer[4096];
  while (text.size() < 65536) {
    ssize_t got = pread(fd_, buffer, sizeof buffer, static_cast<off_t>(text.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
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
