#include "purge/background_flush.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "system/program_error.h"

namespace lorvant {
namespace {

int SyncErrno(int fd) {
  int result;
  do {
    result = ::fsync(fd);
  } while (result != 0 && errno == EINTR);
  // EINVAL and EROFS: a special file that has nothing to flush.
  if (result != 0 && errno != EINVAL && errno != EROFS) return errno;
  return 0;
}

}  // namespace

BackgroundFlush::~BackgroundFlush() { Join(); }

void BackgroundFlush::Start(int fd, const std::string& path) {
  Join();
  const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) ThrowErrno(errno, "dup", path);
  file_ = UniqueFd(own, path);
  error_ = 0;
  pending_ = true;
  // The thread takes no signal: they stay with the thread that handles them.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  try {
    thread_ = std::thread([this, own] { error_ = SyncErrno(own); });
  } catch (...) {
    // No thread to be had: the flush is made in Finish().
    error_ = -1;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void BackgroundFlush::Join() {
  if (thread_.joinable()) thread_.join();
}

void BackgroundFlush::Finish() {
  if (!pending_) return;
  Join();
  if (error_ != 0) {
    error_ = SyncErrno(file_.get());
    if (error_ != 0) ThrowErrno(error_, "fsync", file_.path());
  }
  pending_ = false;
  file_ = UniqueFd();
}

}  // namespace lorvant
