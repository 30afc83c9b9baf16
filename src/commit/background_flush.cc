#include "commit/background_flush.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "system/program_error.h"

namespace lorvant {
BackgroundFlush::~BackgroundFlush() { Join(); }

void BackgroundFlush::Start(Disk& disk, int fd, const std::string& path) {
  Join();
  int own = -1;
  if (const int err = disk.Duplicate(fd, &own)) ThrowErrno(err, "dup", path);
  file_ = UniqueFd(own, path, &disk);
  error_ = 0;
  // The thread takes no signal: they stay with the thread that handles them.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  try {
    thread_ = std::thread([this, own, &disk] { error_ = FsyncErrno(disk, own); });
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
  if (!file_.valid()) return;
  Join();
  if (error_ != 0) {
    error_ = FsyncErrno(file_.disk(), file_.get());
    if (error_ != 0) ThrowErrno(error_, "fsync", file_.path());
  }
  file_ = UniqueFd();
}

}  // namespace lorvant
