/*
 * Forks a child for what a test cannot do within its own process: hold a lock that conflicts with
 * the test's, or run a check without root's rights. The HeldLock constructor waits for one byte
 * that tells whether the lock was taken; its destructor closes the release pipe and reaps the
 * child, whose exit gives up the lock.
 */
#include "support/other_process.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lorvant::testing {
namespace {

constexpr uid_t kNobody = 65534;

// The child's side: lock, report, wait for the parent to let go. Only system calls here.
[[noreturn]] void HoldInChild(const std::string& path, HeldLock::Kind kind, short type, off_t start,
                              off_t length, int report, int release) {
  // A process of its own: no share in the locks of the parent's open files.
  for (int fd = 3; fd < 4096; ++fd) {
    if (fd != report && fd != release) ::close(fd);
  }
  // A write lock needs a writable descriptor, and a missing file is then created; for a read lock
  // the file must exist.
  int fd = ::open(path.c_str(), type == F_WRLCK ? O_RDWR | O_CREAT : O_RDONLY, 0644);
  // The braces also zero l_pid, which the open file description command requires.
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  // Neither command waits: a conflicting lock fails at once, 'E' is reported and held() is false.
  int command = kind == HeldLock::Kind::kOpenFileDescription ? F_OFD_SETLK : F_SETLK;
  char ok = fd >= 0 && ::fcntl(fd, command, &lock) == 0 ? 'L' : 'E';
  (void)!::write(report, &ok, 1);
  char c;
  // No byte is sent to release; the read blocks until the write end is closed.
  while (::read(release, &c, 1) > 0) {
  }
  _exit(0);
}

}  // namespace

HeldLock::HeldLock(const std::string& path, Kind kind, short type, off_t start, off_t length) {
  int report[2], release[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return;
  if (::pipe2(release, O_CLOEXEC) != 0) {
    ::close(report[0]);
    ::close(report[1]);
    return;
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(report[0]);
    ::close(release[1]);
    HoldInChild(path, kind, type, start, length, report[1], release[0]);
  }
  ::close(report[1]);
  ::close(release[0]);
  release_ = release[1];
  char answer = 0;
  held_ = pid_ > 0 && ::read(report[0], &answer, 1) == 1 && answer == 'L';
  ::close(report[0]);
}

HeldLock::~HeldLock() {
  if (release_ >= 0) ::close(release_);
  if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
}

int RunAsNobody(const std::function<int()>& check) {
  pid_t pid = ::fork();
  if (pid == 0) {
    // The user is changed last, because after setuid the process may no longer change its groups.
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
      _exit(255);
    }
    // An exit status keeps only eight bits: a result of 256 would arrive as 0.
    _exit(check() & 0xFF);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  int result = WEXITSTATUS(status);
  return result == 255 ? -1 : result;
}

}  // namespace lorvant::testing
