#include "system/probes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "system/folder.h"
#include "system/instance_lock.h"
#include "system/program_error.h"

namespace lorvant {
namespace {

constexpr int16_t kTrue = -1;
constexpr int16_t kFalse = 0;

constexpr int kLinkAtLockFile = -2;

// The lock file, never through a link at its name; -1 when it cannot be had, kLinkAtLockFile
// when a symbolic link stands there. Without mayCreate a missing lock file is not made: the
// folder itself takes the probe's lock.
int OpenProbeFile(const std::string& path, bool mayCreate) {
  try {
    Folder folder = Folder::OfFile(path);
    // Locks cannot be tried on it; the purge lock refuses the link with an error naming it,
    // which tells the sysop more than a missing file sharing would.
    if (folder.Kind(BaseName(path)) == EntryKind::kLink) return kLinkAtLockFile;
    try {
      if (!mayCreate) return folder.OpenForRead(BaseName(path)).Release();
      return folder.OpenForWrite(BaseName(path), O_RDWR | O_CREAT).Release();
    } catch (const ProgramError&) {
      // A home directory we may read but not write still has locks if the file is there.
      if (mayCreate) return folder.OpenForRead(BaseName(path)).Release();
      return ::fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0);
    }
  } catch (const ProgramError&) {
    return -1;
  }
}

}  // namespace

int16_t ShareInstalled(const std::string& hostDir, bool mayCreate) {
  int fd = OpenProbeFile(InstanceLockPath(hostDir), mayCreate);
  if (fd == kLinkAtLockFile) return kTrue;
  if (fd < 0) return kFalse;
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = kShareProbeByte;
  lock.l_len = 1;
  int result = ::fcntl(fd, F_OFD_SETLK, &lock);
  // A lock refused because someone holds one proves as well that locks work.
  bool locks = result == 0 || errno == EAGAIN || errno == EACCES;
  ::close(fd);  // drops the probe's lock
  return locks ? kTrue : kFalse;
}

int16_t NetWareShellPresent() { return kFalse; }

int16_t FileExistsPrim(std::string_view hostPath) {
  std::string path(hostPath.substr(0, hostPath.find('\0')));
  if (path.empty()) return kFalse;
  struct stat info {};
  // Looked at before the open: opening a device (a tape, a terminal) can do something.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return kFalse;
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return kFalse;
  bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  ::close(fd);
  return regular ? kTrue : kFalse;
}

}  // namespace lorvant
