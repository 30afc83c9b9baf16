/*
 * Carries out file operations as Linux system calls and reports 0 or an errno, with descriptors,
 * counts and positions going out through pointers. Where a method maps kHere, names are looked up
 * from the current directory, otherwise from an open folder descriptor. Reads and writes are not
 * retried or completed here: an interrupted one comes back as EINTR, a short one as a smaller
 * count. Locks and file positions live in the kernel with the open file, not in the object.
 */
#include "system/posix_disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace lorvant {
namespace {

int Result(int result) { return result == 0 ? 0 : errno; }

// fd from a call that returns one, or the errno.
int FdResult(int result, int* fd) {
  if (result < 0) return errno;
  *fd = result;
  return 0;
}

// The count is 0 on failure too, so only the returned errno tells a failed read from the end of
// the file.
int SizeResult(ssize_t result, std::size_t* n) {
  *n = 0;
  if (result < 0) return errno;
  *n = static_cast<std::size_t>(result);
  return 0;
}

constexpr int kOpenCommon = O_CLOEXEC | O_NOCTTY;

struct flock WholeFile(short type) {
  // The zeroed l_pid matters: the F_OFD_ commands fail with EINVAL when it is anything else.
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // the whole file, however long it grows
  return lock;
}

short LockType(LockKind kind) {
  switch (kind) {
    case LockKind::kShared:
      return F_RDLCK;
    case LockKind::kExclusive:
      return F_WRLCK;
    case LockKind::kUnlock:
      break;
  }
  return F_UNLCK;
}

}  // namespace

int PosixDisk::OpenFolder(int dir, const std::string& name, bool followLink, int* fd) {
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
  return FdResult(::openat(dir == kHere ? AT_FDCWD : dir, name.c_str(), flags), fd);
}

int PosixDisk::ReadLink(int dir, const std::string& name, std::string* target) {
  char buffer[PATH_MAX];
  const ssize_t n =
      ::readlinkat(dir == kHere ? AT_FDCWD : dir, name.c_str(), buffer, sizeof buffer);
  if (n < 0) return errno;
  // readlinkat cuts a long target without an error, so a full buffer may hold only part of one:
  // with PATH_MAX at 4096, 4095 bytes pass and 4096 are refused.
  if (static_cast<std::size_t>(n) >= sizeof buffer) return ENAMETOOLONG;
  target->assign(buffer, static_cast<std::size_t>(n));
  return 0;
}

int PosixDisk::Stat(int dir, const std::string& name, bool followLink, struct stat* st) {
  return Result(::fstatat(dir == kHere ? AT_FDCWD : dir, name.c_str(), st,
                          followLink ? 0 : AT_SYMLINK_NOFOLLOW));
}

int PosixDisk::StatOpen(int fd, struct stat* st) { return Result(::fstat(fd, st)); }

int PosixDisk::List(int dir, std::vector<std::string>* names) {
  names->clear();
  // A fresh open has its own read position, which a dup of dir would share, and closedir can close
  // it while dir stays open.
  const int copy = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) return errno;
  DIR* stream = ::fdopendir(copy);
  if (stream == nullptr) {
    const int err = errno;
    ::close(copy);
    return err;
  }
  // readdir returns null both at the end and on failure, so only an errno cleared before each call
  // tells them apart.
  errno = 0;
  while (const dirent* entry = ::readdir(stream)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names->push_back(name);
    errno = 0;
  }
  const int err = errno;
  ::closedir(stream);
  if (err != 0) names->clear();
  return err;
}

int PosixDisk::MakeFolder(int dir, const std::string& name, mode_t mode) {
  return Result(::mkdirat(dir, name.c_str(), mode));
}

int PosixDisk::RemoveFolder(int dir, const std::string& name) {
  return Result(::unlinkat(dir, name.c_str(), AT_REMOVEDIR));
}

int PosixDisk::SyncFolder(int dir) { return Result(::fsync(dir)); }

int PosixDisk::Create(int dir, const std::string& name, int access, mode_t mode, int* fd) {
  // O_EXCL fails with EEXIST if anything has the name, even a dangling link, so the file is new
  // whenever this succeeds.
  return FdResult(
      ::openat(dir, name.c_str(), access | O_CREAT | O_EXCL | O_NOFOLLOW | kOpenCommon, mode), fd);
}

int PosixDisk::OpenForRead(int dir, const std::string& name, bool followLink, int* fd) {
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer. It stays set on the
  // descriptor until SetBlocking clears it.
  const int flags = O_RDONLY | O_NONBLOCK | kOpenCommon | (followLink ? 0 : O_NOFOLLOW);
  return FdResult(::openat(dir == kHere ? AT_FDCWD : dir, name.c_str(), flags), fd);
}

int PosixDisk::OpenForWrite(int dir, const std::string& name, int access, mode_t mode, int* fd) {
  // Other bits in access are dropped: O_RDWR | O_CREAT | O_TRUNC opens without truncating, so
  // existing contents survive the open.
  const int flags =
      (access & (O_ACCMODE | O_APPEND | O_CREAT)) | O_NOFOLLOW | O_NONBLOCK | kOpenCommon;
  return FdResult(::openat(dir == kHere ? AT_FDCWD : dir, name.c_str(), flags, mode), fd);
}

int PosixDisk::Duplicate(int fd, int* copy) {
  // The copy shares the position, status flags and open file description locks of fd, so closing
  // one of the two does not drop such a lock.
  return FdResult(::fcntl(fd, F_DUPFD_CLOEXEC, 0), copy);
}

int PosixDisk::SetBlocking(int fd, bool blocking) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return errno;
  return Result(::fcntl(fd, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK));
}

int PosixDisk::Close(int fd) {
  // On Linux the descriptor is gone even when close reports EINTR.
  return ::close(fd) == 0 || errno == EINTR ? 0 : errno;
}

int PosixDisk::Read(int fd, void* buffer, std::size_t n, std::size_t* got) {
  return SizeResult(::read(fd, buffer, n), got);
}

int PosixDisk::ReadAt(int fd, int64_t offset, void* buffer, std::size_t n, std::size_t* got) {
  return SizeResult(::pread(fd, buffer, n, offset), got);
}

int PosixDisk::Write(int fd, const void* data, std::size_t n, std::size_t* put) {
  return SizeResult(::write(fd, data, n), put);
}

int PosixDisk::WriteAt(int fd, int64_t offset, const void* data, std::size_t n, std::size_t* put) {
  // On Linux, a file opened with O_APPEND gets the data at its end, whatever offset says.
  return SizeResult(::pwrite(fd, data, n, offset), put);
}

int PosixDisk::Seek(int fd, int64_t offset, int whence, int64_t* at) {
  const off_t result = ::lseek(fd, offset, whence);
  if (result < 0) return errno;
  *at = result;
  return 0;
}

int PosixDisk::Truncate(int fd, int64_t length) { return Result(::ftruncate(fd, length)); }
int PosixDisk::SetMode(int fd, mode_t mode) { return Result(::fchmod(fd, mode)); }
int PosixDisk::SetOwner(int fd, uid_t uid, gid_t gid) { return Result(::fchown(fd, uid, gid)); }
int PosixDisk::Sync(int fd) { return Result(::fsync(fd)); }

int PosixDisk::CopyRange(int from, int to, std::size_t n, std::size_t* copied) {
  // The null offsets make both files' own positions count and move on, so repeated calls continue
  // where the last one stopped.
  return SizeResult(::copy_file_range(from, nullptr, to, nullptr, n, 0), copied);
}

int PosixDisk::Rename(int fromDir, const std::string& from, int toDir, const std::string& to) {
  return Result(::renameat(fromDir, from.c_str(), toDir, to.c_str()));
}

int PosixDisk::Link(int fromDir, const std::string& from, int toDir, const std::string& to) {
  return Result(::linkat(fromDir, from.c_str(), toDir, to.c_str(), 0));
}

int PosixDisk::Remove(int dir, const std::string& name) {
  return Result(::unlinkat(dir, name.c_str(), 0));
}

int PosixDisk::Lock(int fd, LockKind kind, bool wait) {
  struct flock lock = WholeFile(LockType(kind));
  // The lock belongs to the open file description: closing a separately opened descriptor of the
  // same file doesn't drop it, and two separate opens conflict even within one process.
  return Result(::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock));
}

int PosixDisk::LockRange(int fd, LockKind kind, int64_t start, int64_t length) {
  struct flock lock = WholeFile(LockType(kind));
  lock.l_start = start;
  lock.l_len = length;
  return Result(::fcntl(fd, F_OFD_SETLK, &lock));
}

int PosixDisk::TestLock(int fd, LockKind kind, int64_t start, int64_t length, bool* conflicts) {
  *conflicts = false;
  const short type = kind == LockKind::kShared ? F_RDLCK : F_WRLCK;
  // F_OFD_GETLK overwrites the struct with the lock it finds, so each query starts from a new one.
  const auto range = [&] {
    struct flock lock = WholeFile(type);
    lock.l_start = start;
    lock.l_len = length;
    return lock;
  };
  struct flock found = range();
  if (::fcntl(fd, F_OFD_GETLK, &found) == 0) {
    if (found.l_type == F_UNLCK) return 0;
    // An open file description lock reports -1; a classic lock its owner's process.
    if (found.l_pid != ::getpid()) {
      *conflicts = true;
      return 0;
    }
  }
  // The description query failed, or found only a classic lock of this very process: ask
  // again as a classic owner, which does not see its own locks.
  found = range();
  if (::fcntl(fd, F_GETLK, &found) != 0) return errno;
  *conflicts = found.l_type != F_UNLCK;
  return 0;
}

}  // namespace lorvant
