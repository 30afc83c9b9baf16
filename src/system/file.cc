#include "system/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "system/folder.h"
#include "system/program_error.h"

namespace lorvant {
namespace {

constexpr int kPermissionDenied = 70;
constexpr int kPathFileAccessError = 75;
constexpr int kPathNotFound = 76;

// Sequential output and append always need write access, whatever the caller asked.
Access EffectiveAccess(OpenKind kind, Access access) {
  bool writes = kind == OpenKind::kOutput || kind == OpenKind::kAppend;
  return writes && access == Access::kRead ? Access::kWrite : access;
}

int OpenFlags(OpenKind kind, Access access) {
  int flags = O_CLOEXEC | O_NOCTTY;
  switch (access) {
    case Access::kRead:
      flags |= O_RDONLY;
      break;
    case Access::kWrite:
      flags |= O_WRONLY;
      break;
    case Access::kReadWrite:
      flags |= O_RDWR;
      break;
  }
  // No O_TRUNC: an output file is truncated only once it is known that nobody holds it.
  if (kind != OpenKind::kInput) flags |= O_CREAT;
  if (kind == OpenKind::kAppend) flags |= O_APPEND;
  return flags;
}

// Opened without waiting: an open for reading of a FIFO planted at a board or installation
// file's name would wait for a writer for ever (CheckOpened then refuses it). The descriptor
// is made blocking again for the reads.
int OpenRetryingEintr(const std::string& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// A file missing in a folder that is missing too is "Path not found", as DOS tells them.
[[noreturn]] void ThrowOpenFailure(int err, const std::string& path) {
  if (err == ENOENT) {
    std::size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      throw ProgramError(kPathNotFound, "open", path, "the folder does not exist");
    }
  }
  ThrowErrno(err, "open", path);
}

// Closes fd and throws error code with detail, for a failure found after the open.
[[noreturn]] void CloseAndThrow(int fd, int code, const std::string& path, const char* detail) {
  ::close(fd);
  throw ProgramError(code, "open", path, detail);
}

[[noreturn]] void CloseAndThrowErrno(int fd, int err, const char* operation,
                                     const std::string& path) {
  ::close(fd);
  ThrowErrno(err, operation, path);
}

// Checks that the file just opened may be used: a regular file, not held by another.
void CheckOpened(int fd, const std::string& path, Access access) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) CloseAndThrowErrno(fd, errno, "open", path);
  if (S_ISDIR(info.st_mode)) CloseAndThrow(fd, kPathFileAccessError, path, "is a directory");
  if (!S_ISREG(info.st_mode)) {
    CloseAndThrow(fd, kPathFileAccessError, path, "is not a regular file");
  }
  if (LockConflicts(fd, access)) {
    CloseAndThrow(fd, kPermissionDenied, path, "locked by another process");
  }
}

bool QueryLock(int fd, int command, short type, struct flock& found) {
  found = {};
  found.l_type = type;
  found.l_whence = SEEK_SET;
  found.l_start = 0;
  found.l_len = 0;  // the whole file, however long it grows
  return ::fcntl(fd, command, &found) == 0;
}

}  // namespace

bool LockConflicts(int fd, Access access) {
  short type = access == Access::kRead ? F_RDLCK : F_WRLCK;
  struct flock found {};
  if (QueryLock(fd, F_OFD_GETLK, type, found)) {
    if (found.l_type == F_UNLCK) return false;
    // An open file description lock reports -1; a classic lock its owner's process.
    if (found.l_pid != ::getpid()) return true;
  }
  // The description query failed, or found only a classic lock of this very process (which
  // the program never takes, but which is no sharing conflict): ask again as a classic
  // owner, which does not see its own locks.
  if (!QueryLock(fd, F_GETLK, type, found)) return false;
  return found.l_type != F_UNLCK;
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

File::File(File&& other) noexcept { *this = std::move(other); }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    kind_ = other.kind_;
    other.fd_ = -1;
  }
  return *this;
}

namespace {

// Opens for reading, following links: the logs and PCBoard.dat may be links the sysop made.
int OpenForReading(const std::string& hostPath, int flags) {
  int fd = OpenRetryingEintr(hostPath, flags);
  if (fd < 0) ThrowOpenFailure(errno, hostPath);
  return fd;
}

// Everything that may write or create goes through the folder seam: never through a link at
// the name, only a regular file, with the rights of the folder's owner.
int OpenThroughFolder(const std::string& hostPath, OpenKind kind, Access access, mode_t mode) {
  int flags = OpenFlags(kind, access) & (O_ACCMODE | O_APPEND | O_CREAT);
  if (access == Access::kRead) {
    // Binary access creates a missing file empty; reading an existing one follows links.
    int fd = OpenRetryingEintr(hostPath, flags & ~O_CREAT);
    if (fd >= 0 || errno != ENOENT) {
      if (fd < 0) ThrowOpenFailure(errno, hostPath);
      return fd;
    }
    try {
      return Folder::OfFile(hostPath).Create(BaseName(hostPath), mode, O_RDONLY).Release();
    } catch (const ProgramError& error) {
      if (error.code() != ErrorCodeFromErrno(EEXIST)) throw;
      return OpenForReading(hostPath, flags & ~O_CREAT);  // made meanwhile by someone else
    }
  }
  return Folder::OfFile(hostPath).OpenForWrite(BaseName(hostPath), flags, mode).Release();
}

}  // namespace

File File::Open(const std::string& hostPath, OpenKind kind, Access access, mode_t createMode) {
  access = EffectiveAccess(kind, access);
  int fd = kind == OpenKind::kInput ? OpenForReading(hostPath, OpenFlags(kind, access))
                                    : OpenThroughFolder(hostPath, kind, access, createMode);
  CheckOpened(fd, hostPath, access);
  if (kind == OpenKind::kOutput && ::ftruncate(fd, 0) != 0) {
    CloseAndThrowErrno(fd, errno, "truncate", hostPath);
  }
  if (kind == OpenKind::kAppend && ::lseek(fd, 0, SEEK_END) < 0) {
    CloseAndThrowErrno(fd, errno, "seek", hostPath);
  }
  File file;
  file.fd_ = fd;
  file.path_ = hostPath;
  file.kind_ = kind;
  return file;
}

File File::FromDescriptor(int fd, const std::string& hostPath, OpenKind kind) {
  File file;
  file.fd_ = fd;
  file.path_ = hostPath;
  file.kind_ = kind;
  return file;
}

int64_t File::Length() const {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) ThrowErrno(errno, "stat", path_);
  return info.st_size;
}

FileIdentity File::Identity() const {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) ThrowErrno(errno, "stat", path_);
  return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

std::size_t File::Read(void* buffer, std::size_t n) {
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < n) {
    ssize_t got = ::read(fd_, out + done, n - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ThrowErrno(errno, "read", path_);
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

std::size_t File::ReadAt(int64_t offset, void* buffer, std::size_t n) const {
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < n) {
    ssize_t got = ::pread(fd_, out + done, n - done, offset + static_cast<int64_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ThrowErrno(errno, "read", path_);
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

void File::Write(std::string_view data) {
  while (!data.empty()) {
    ssize_t put = ::write(fd_, data.data(), data.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) ThrowErrno(errno, "write", path_);
    data.remove_prefix(static_cast<std::size_t>(put));
  }
}

void File::WriteAt(int64_t offset, std::string_view data) {
  while (!data.empty()) {
    ssize_t put = ::pwrite(fd_, data.data(), data.size(), offset);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) ThrowErrno(errno, "write", path_);
    data.remove_prefix(static_cast<std::size_t>(put));
    offset += put;
  }
}

int64_t File::Position() const {
  off_t at = ::lseek(fd_, 0, SEEK_CUR);
  if (at < 0) ThrowErrno(errno, "seek", path_);
  return at;
}

void File::Seek(int64_t offset) {
  if (::lseek(fd_, offset, SEEK_SET) < 0) ThrowErrno(errno, "seek", path_);
}

void File::Sync() {
  if (const int error = FsyncErrno(fd_)) ThrowErrno(error, "sync", path_);
}

void File::Truncate(int64_t length) {
  int result;
  do {
    result = ::ftruncate(fd_, length);
  } while (result != 0 && errno == EINTR);
  // The null device (a dry run's side files) holds nothing to cut.
  struct stat info {};
  if (result != 0 && errno == EINVAL && ::fstat(fd_, &info) == 0 && S_ISCHR(info.st_mode)) return;
  if (result != 0) ThrowErrno(errno, "truncate", path_);
}

void File::Close() {
  if (fd_ < 0) return;
  int fd = fd_;
  fd_ = -1;
  // On Linux the descriptor is gone even when close reports EINTR; callers that need the
  // data on disk call Sync first.
  if (::close(fd) != 0 && errno != EINTR) ThrowErrno(errno, "close", path_);
}

}  // namespace lorvant
