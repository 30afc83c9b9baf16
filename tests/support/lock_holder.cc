/*
 * Forks a child that holds a write lock, since a POSIX record lock belongs to a process and would
 * not conflict with the test's own. Two pipes carry single bytes: the child answers 'L' once it
 * has the lock, the parent orders 'U' and the child echoes it after unlocking; 'E' reports a
 * failure.
 */
#include "support/lock_holder.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace lorvant::testing {
namespace {

bool SetLock(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // the whole file, however long it grows
  // F_SETLKW waits while another process holds a conflicting lock, so the constructor waits with
  // it.
  return fcntl(fd, F_SETLKW, &lock) == 0;
}

[[noreturn]] void ChildMain(const std::string& path, int command, int answer) {
  const int fd = open(path.c_str(), O_RDWR);
  char reply = (fd >= 0 && SetLock(fd, F_WRLCK)) ? 'L' : 'E';
  if (write(answer, &reply, 1) != 1 || reply == 'E') _exit(1);
  char order = 0;
  // The read returns 0 once the write end is closed; the exit that follows drops a lock still
  // held.
  while (read(command, &order, 1) == 1) {
    if (order == 'U') {
      reply = SetLock(fd, F_UNLCK) ? 'U' : 'E';
      if (write(answer, &reply, 1) != 1) _exit(1);
    }
  }
  _exit(0);
}

char ReadAnswer(int fd) {
  char c = 0;
  while (true) {
    const ssize_t n = read(fd, &c, 1);
    if (n == 1) return c;
    if (n < 0 && errno == EINTR) continue;
    return 0;
  }
}

}  // namespace

LockHolder::LockHolder(const std::string& path) {
  int toChild[2], toParent[2];
  if (pipe(toChild) != 0 || pipe(toParent) != 0) throw std::runtime_error("pipe");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    close(toChild[1]);
    close(toParent[0]);
    ChildMain(path, toChild[0], toParent[1]);
  }
  // With the child's ends closed here, a child that dies gives ReadAnswer end of file rather than
  // an endless wait.
  close(toChild[0]);
  close(toParent[1]);
  command_ = toChild[1];
  answer_ = toParent[0];
  if (ReadAnswer(answer_) != 'L') throw std::runtime_error("the child could not lock " + path);
}

void LockHolder::Release() {
  if (released_) return;
  const char order = 'U';
  if (write(command_, &order, 1) != 1 || ReadAnswer(answer_) != 'U') {
    throw std::runtime_error("the child did not release its lock");
  }
  released_ = true;
}

LockHolder::~LockHolder() {
  close(command_);
  close(answer_);
  int status = 0;
  waitpid(pid_, &status, 0);
}

}  // namespace lorvant::testing
