#include "system/file_presence.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "system/program_error.h"

namespace lorvant {
namespace {

FilePresence Missing() { return {FilePresence::Kind::kMissing, 0}; }

FilePresence Failure(int err) {
  if (err == ENOENT || err == ENOTDIR) return Missing();
  return {FilePresence::Kind::kUnreadable, err};
}

}  // namespace

FilePresence ProbeFile(const std::string& hostPath) {
  if (hostPath.empty() || hostPath.find('\0') != std::string::npos) return Missing();
  struct stat info {};
  // Looked at before the open: opening a device (a tape, a terminal) can do something.
  if (::stat(hostPath.c_str(), &info) != 0) return Failure(errno);
  if (!S_ISREG(info.st_mode)) return Missing();
  int fd;
  do {
    fd = ::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Failure(errno);
  // A file swapped for something else between the look and the open does not count.
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  ::close(fd);
  return regular ? FilePresence{FilePresence::Kind::kPresent, 0} : Missing();
}

bool RequirePresentOrMissing(const std::string& hostPath) {
  const FilePresence presence = ProbeFile(hostPath);
  if (presence.kind == FilePresence::Kind::kUnreadable) {
    ThrowErrno(presence.error, "open", hostPath);
  }
  return presence.kind == FilePresence::Kind::kPresent;
}

}  // namespace lorvant
