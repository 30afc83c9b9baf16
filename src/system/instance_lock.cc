#include "system/instance_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "system/dos_path.h"
#include "system/program_error.h"

namespace lorvant {
namespace {

constexpr int kPermissionDenied = 70;

}  // namespace

std::string InstanceLockPath(const std::string& hostDir) {
  std::string path = hostDir;
  if (!path.empty() && path.back() != '/') path += '/';
  path += kInstanceLockName;
  try {
    // A host path: no drive letter, so no drive setting is needed.
    return ResolveDosPath(Environment(), path);
  } catch (const ProgramError&) {
    return path;  // two names differing in case: ours is the one written exactly
  }
}

InstanceLock::InstanceLock(const std::string& hostPath) {
  int fd;
  do {
    fd = ::open(hostPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) ThrowErrno(errno, "open", hostPath);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = kInstanceLockByte;
  lock.l_len = 1;
  if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    int err = errno;
    ::close(fd);
    if (err == EAGAIN || err == EACCES) {
      throw ProgramError(kPermissionDenied, "lock", hostPath,
                         "another copy of the program is purging");
    }
    ThrowErrno(err, "lock", hostPath);
  }
  fd_ = fd;
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

}  // namespace lorvant
