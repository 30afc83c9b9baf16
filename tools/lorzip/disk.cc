#include "disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace lorzip {

int UniqueFd::Close() {
  if (fd_ < 0) return 0;
  int result = close(fd_);
  fd_ = -1;
  return result == 0 ? 0 : errno;
}

TempFile::~TempFile() {
  fd_.Close();
  if (!path_.empty()) unlink(path_.c_str());
}

int TempFile::CreateBeside(const std::string& path) {
  std::string name = path + ".XXXXXX";
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  path_ = name;
  fd_.Reset(fd);
  return 0;
}

int CopyContents(int from, int to, bool* writeFailed) {
  std::vector<char> buffer(1 << 16);
  off_t offset = 0;
  *writeFailed = false;
  for (;;) {
    ssize_t got = pread(from, buffer.data(), buffer.size(), offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    offset += got;
    for (ssize_t done = 0; done < got;) {
      ssize_t put = write(to, buffer.data() + done, got - done);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) {
        *writeFailed = true;
        return errno;
      }
      done += put;
    }
  }
}

int FsyncPath(const std::string& path) {
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return errno;
  if (fsync(fd.get()) != 0) return errno;
  return fd.Close();
}

int SetModeAndFsync(const std::string& path, mode_t mode) {
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return errno;
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return EINVAL;
  if (fchmod(fd.get(), mode) != 0 || fsync(fd.get()) != 0) return errno;
  return fd.Close();
}

int OpenArchiveForReading(const std::string& path) {
  return open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
}

mode_t NewFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace lorzip
