#include "system/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "system/file_host.h"
#include "system/folder.h"
#include "system/program_error.h"

namespace lorvant {
namespace {

// The file's descriptor lent to a UniqueFd for one call of its loops (read all, write all),
// and given back, never closed, however the call ends.
struct BorrowedFd {
  BorrowedFd(int descriptor, const std::string& path, Disk* disk) : fd(descriptor, path, disk) {}
  ~BorrowedFd() { fd.Release(); }
  BorrowedFd(const BorrowedFd&) = delete;
  BorrowedFd& operator=(const BorrowedFd&) = delete;
  UniqueFd fd;
};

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

// Checks that the file just opened may be used: a regular file, not held by another.
void CheckOpened(const UniqueFd& file, Access access) {
  const struct stat info = file.Stat();
  if (S_ISDIR(info.st_mode)) {
    throw ProgramError(kPathFileAccessError, "open", file.path(), "is a directory");
  }
  if (!S_ISREG(info.st_mode)) {
    throw ProgramError(kPathFileAccessError, "open", file.path(), "is not a regular file");
  }
  // A reader reads the bytes the file holds now: a lock past them (a node that locks what it
  // appends) is no conflict.
  const int64_t length = access == Access::kRead ? info.st_size : 0;
  if ((access != Access::kRead || length > 0) &&
      LockConflicts(file.disk(), file.get(), access, 0, length)) {
    throw ProgramError(kPermissionDenied, "open", file.path(), "locked by another process");
  }
}

}  // namespace

bool LockConflicts(Disk& disk, int fd, Access access, int64_t start, int64_t length) {
  bool conflicts = false;
  if (disk.TestLock(fd, access == Access::kRead ? LockKind::kShared : LockKind::kExclusive, start,
                    length, &conflicts) != 0) {
    return false;
  }
  return conflicts;
}

File::~File() {
  if (fd_ >= 0) disk_->Close(fd_);
}

File::File(File&& other) noexcept { *this = std::move(other); }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) disk_->Close(fd_);
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    kind_ = other.kind_;
    disk_ = other.disk_;
    other.fd_ = -1;
  }
  return *this;
}

namespace {

// Opens for reading: the logs and PCBoard.dat may be links the sysop made, followed as the
// folder seam allows.
UniqueFd OpenForReading(const FileHost& files, const std::string& hostPath) {
  return Folder::OfFile(files, hostPath).OpenFollowing(BaseName(hostPath));
}

// Everything that may write or create goes through the folder seam: never through a link at
// the name, only a regular file, with the rights of the folder's owner.
UniqueFd OpenThroughFolder(const FileHost& files, const std::string& hostPath, OpenKind kind,
                           Access access, mode_t mode) {
  int flags = OpenFlags(kind, access) & (O_ACCMODE | O_APPEND | O_CREAT);
  const Folder folder = Folder::OfFile(files, hostPath);
  const std::string name = BaseName(hostPath);
  if (access == Access::kRead) {
    // Binary access creates a missing file empty; reading an existing one follows links.
    if (folder.Kind(name) != EntryKind::kMissing) return folder.OpenFollowing(name);
    try {
      return folder.Create(name, mode, O_RDONLY);
    } catch (const ProgramError& error) {
      if (error.code() != ErrorCodeFromErrno(EEXIST)) throw;
      return folder.OpenFollowing(name);  // made meanwhile by someone else
    }
  }
  return folder.OpenInPlace(name, flags, mode);
}

}  // namespace

File File::Open(const FileHost& files, const std::string& hostPath, OpenKind kind, Access access,
                mode_t createMode) {
  access = EffectiveAccess(kind, access);
  UniqueFd fd = kind == OpenKind::kInput
                    ? OpenForReading(files, hostPath)
                    : OpenThroughFolder(files, hostPath, kind, access, createMode);
  CheckOpened(fd, access);
  // Only a file that holds bytes is truncated. ext4 takes a truncate to nothing, even of an
  // empty file, for a file being rewritten in place, and then writes all of it out when it is
  // closed: a side file of a purge, just made and filled with a hundred megabytes, kept the
  // scan's close waiting for that for 50 to 90 ms.
  if (kind == OpenKind::kOutput && fd.Length() != 0) fd.Truncate(0);
  File file;
  file.disk_ = &fd.disk();
  file.path_ = hostPath;
  file.kind_ = kind;
  file.fd_ = fd.Release();
  if (kind == OpenKind::kAppend) file.SeekTo(0, SEEK_END);
  return file;
}

File File::FromDescriptor(int fd, const std::string& hostPath, OpenKind kind, Disk& disk) {
  File file;
  file.fd_ = fd;
  file.path_ = hostPath;
  file.kind_ = kind;
  file.disk_ = &disk;
  return file;
}

int64_t File::Length() const { return Stat().st_size; }

struct stat File::Stat() const {
  struct stat info {};
  if (const int err = disk_->StatOpen(fd_, &info)) ThrowErrno(err, "stat", path_);
  return info;
}

void File::SetMode(mode_t mode) {
  if (const int err = disk_->SetMode(fd_, mode)) ThrowErrno(err, "chmod", path_);
}

FileIdentity File::Identity() const {
  const struct stat info = Stat();
  return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

std::size_t File::Read(void* buffer, std::size_t n) {
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < n) {
    std::size_t got = 0;
    const int err = disk_->Read(fd_, out + done, n - done, &got);
    if (err == EINTR) continue;
    if (err != 0) ThrowErrno(err, "read", path_);
    if (got == 0) break;
    done += got;
  }
  return done;
}

std::size_t File::ReadAt(int64_t offset, void* buffer, std::size_t n) const {
  return BorrowedFd(fd_, path_, disk_).fd.ReadAt(offset, buffer, n);
}

void File::Write(std::string_view data) { BorrowedFd(fd_, path_, disk_).fd.WriteAll(data); }

void File::WriteAt(int64_t offset, std::string_view data) {
  BorrowedFd(fd_, path_, disk_).fd.WriteAllAt(offset, data);
}

int64_t File::SeekTo(int64_t offset, int whence) const {
  int64_t at = 0;
  if (const int err = disk_->Seek(fd_, offset, whence, &at)) ThrowErrno(err, "seek", path_);
  return at;
}

int64_t File::Position() const { return SeekTo(0, SEEK_CUR); }

void File::Seek(int64_t offset) { SeekTo(offset, SEEK_SET); }

void File::Sync() {
  if (const int error = FsyncErrno(*disk_, fd_)) ThrowErrno(error, "sync", path_);
}

void File::Truncate(int64_t length) {
  int err;
  do {
    err = disk_->Truncate(fd_, length);
  } while (err == EINTR);
  // The null device (a dry run's side files) holds nothing to cut.
  struct stat info {};
  if (err == EINVAL && disk_->StatOpen(fd_, &info) == 0 && S_ISCHR(info.st_mode)) return;
  if (err != 0) ThrowErrno(err, "truncate", path_);
}

void File::Close() {
  if (fd_ < 0) return;
  int fd = fd_;
  fd_ = -1;
  // Callers that need the data on disk call Sync first.
  if (const int err = disk_->Close(fd)) ThrowErrno(err, "close", path_);
}

}  // namespace lorvant
