#include "system/instance_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "system/dos_path.h"
#include "system/folder.h"
#include "system/program_error.h"

namespace lorvant {
namespace {

constexpr int kPermissionDenied = 70;

// The holder writes its process id into the file, so that a second copy can say whom it is
// waiting for (the lock itself does not tell: an open file description lock has no owner).
void WriteHolder(int fd) {
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) == 0) {
    [[maybe_unused]] ssize_t written = ::pwrite(fd, pid.data(), pid.size(), 0);
  }
}

std::string HolderText(int fd) {
  char text[32] = {};
  const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
  const long pid = got > 0 ? std::strtol(text, nullptr, 10) : 0;
  const std::string who = "another copy of lorpurge is purging";
  return pid > 0 ? who + " (process " + std::to_string(pid) + ")" : who;
}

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

namespace {

// The lock file, never through a link at its name: a planted one would have it made
// anywhere. In another user's home directory a root run opens it with that user's rights;
// one that a root run of an earlier version made there (root's own, which that user may not
// open for writing) is still locked, since a lock writes nothing.
int OpenLockFile(const std::string& hostPath) {
  Folder folder = Folder::OfFile(hostPath);
  const std::string name = BaseName(hostPath);
  try {
    return folder.OpenForWrite(name, O_RDWR | O_CREAT).Release();
  } catch (const ProgramError&) {
    if (!folder.rights().switched || folder.Kind(name) != EntryKind::kFile) throw;
    return folder.OpenRootsFileForLocking(name).Release();
  }
}

}  // namespace

InstanceLock::InstanceLock(const std::string& hostPath) {
  // A home directory that is not there is a missing file here, as it has always been.
  if (::access(DirName(hostPath).c_str(), F_OK) != 0) ThrowErrno(ENOENT, "open", hostPath);
  int fd = OpenLockFile(hostPath);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = kInstanceLockByte;
  lock.l_len = 1;
  if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    int err = errno;
    const std::string holder = HolderText(fd);
    ::close(fd);
    if (err == EAGAIN || err == EACCES) throw ProgramError(kPermissionDenied, "lock", hostPath, holder);
    ThrowErrno(err, "lock", hostPath);
  }
  WriteHolder(fd);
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
