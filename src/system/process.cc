#include "system/process.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

// In the forked child: only async-signal-safe calls until execv. The child starts with no
// signal blocked, whatever the caller had blocked; a failed execv sends its errno up the
// close-on-exec pipe, which the parent otherwise sees closed without data.
[[noreturn]] void ReportAndExit(int reportFd) {
  int err = errno;
  ssize_t ignored = write(reportFd, &err, sizeof err);
  (void)ignored;
  _exit(127);
}

// The child's user (groups first, the user last, for good), folder and umask.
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
  if (setup.dieWithProgram) {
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
  if (WIFSIGNALED(status)) return ChildResult{ChildResult::Kind::kSignalled, WTERMSIG(status)};
  return ChildResult{ChildResult::Kind::kExited, WEXITSTATUS(status)};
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
