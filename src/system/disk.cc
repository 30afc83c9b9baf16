/*
 * Names and classifies the disk operations, gives out the process's one PosixDisk and forwards the
 * calls of DiskWrapper. A call on a wrapper goes to the same method of inner_ with the same
 * arguments, and the inner disk fills the out parameters and supplies the result. A subclass thus
 * changes the calls it overrides and leaves the others as they are.
 */
#include "system/disk.h"

#include <fcntl.h>

#include "system/posix_disk.h"

namespace lorvant {

// Returns string literals, so the caller frees nothing and may keep the pointer. Without a default
// label, a compiler that warns about unhandled enumerators can point out a DiskOp that has no name
// yet.
const char* DiskOpName(DiskOp op) {
  switch (op) {
    case DiskOp::kOpenFolder:
      return "open folder";
    case DiskOp::kReadLink:
      return "readlink";
    case DiskOp::kStat:
      return "stat";
    case DiskOp::kList:
      return "list";
    case DiskOp::kMakeFolder:
      return "mkdir";
    case DiskOp::kRemoveFolder:
      return "rmdir";
    case DiskOp::kSyncFolder:
      return "fsync folder";
    case DiskOp::kCreate:
      return "create";
    case DiskOp::kOpenForRead:
      return "open for reading";
    case DiskOp::kOpenForWrite:
      return "open for writing";
    case DiskOp::kRead:
      return "read";
    case DiskOp::kWrite:
      return "write";
    case DiskOp::kSeek:
      return "seek";
    case DiskOp::kTruncate:
      return "truncate";
    case DiskOp::kSetMode:
      return "chmod";
    case DiskOp::kSetOwner:
      return "chown";
    case DiskOp::kSync:
      return "fsync";
    case DiskOp::kCopyRange:
      return "copy";
    case DiskOp::kDuplicate:
      return "dup";
    case DiskOp::kClose:
      return "close";
    case DiskOp::kRename:
      return "rename";
    case DiskOp::kLink:
      return "link";
    case DiskOp::kRemove:
      return "unlink";
    case DiskOp::kLock:
      return "lock";
  }
  return "?";
}

// accessFlags counts for kOpenForWrite alone. A caller asking about that operation has to pass the
// flags of the open: the default 0 means O_RDONLY without O_CREAT on Linux and gives false.
bool DiskOpChanges(DiskOp op, int accessFlags) {
  switch (op) {
    case DiskOp::kMakeFolder:
    case DiskOp::kRemoveFolder:
    case DiskOp::kCreate:
    case DiskOp::kWrite:
    case DiskOp::kTruncate:
    case DiskOp::kSetMode:
    case DiskOp::kSetOwner:
    case DiskOp::kCopyRange:
    case DiskOp::kRename:
    case DiskOp::kLink:
    case DiskOp::kRemove:
      return true;
    case DiskOp::kOpenForWrite:
      // O_RDONLY has no bit of its own to test, so the access mode is masked out and compared:
      // O_WRONLY | O_APPEND masks to O_WRONLY and gives true. O_RDONLY | O_CREAT gives true by the
      // second test, since it may make a file.
      return (accessFlags & O_ACCMODE) != O_RDONLY || (accessFlags & O_CREAT) != 0;
    // A new DiskOp that alters the disk must be added to the list above; here it would count as
    // changing nothing.
    default:
      return false;
  }
}

Disk& PosixDiskInstance() {
  // Built on the first call, under the language's guard against two threads doing so at once, and
  // the same object from then on.
  static PosixDisk disk;
  return disk;
}

// ---- DiskWrapper: every call passed on -------------------------------------------------------

int DiskWrapper::OpenFolder(int dir, const std::string& name, bool followLink, int* fd) {
  return inner_.OpenFolder(dir, name, followLink, fd);
}
int DiskWrapper::ReadLink(int dir, const std::string& name, std::string* target) {
  return inner_.ReadLink(dir, name, target);
}
int DiskWrapper::Stat(int dir, const std::string& name, bool followLink, struct stat* st) {
  return inner_.Stat(dir, name, followLink, st);
}
int DiskWrapper::StatOpen(int fd, struct stat* st) { return inner_.StatOpen(fd, st); }
int DiskWrapper::List(int dir, std::vector<std::string>* names) { return inner_.List(dir, names); }
int DiskWrapper::MakeFolder(int dir, const std::string& name, mode_t mode) {
  return inner_.MakeFolder(dir, name, mode);
}
int DiskWrapper::RemoveFolder(int dir, const std::string& name) {
  return inner_.RemoveFolder(dir, name);
}
int DiskWrapper::SyncFolder(int dir) { return inner_.SyncFolder(dir); }
int DiskWrapper::Create(int dir, const std::string& name, int access, mode_t mode, int* fd) {
  return inner_.Create(dir, name, access, mode, fd);
}
int DiskWrapper::OpenForRead(int dir, const std::string& name, bool followLink, int* fd) {
  return inner_.OpenForRead(dir, name, followLink, fd);
}
int DiskWrapper::OpenForWrite(int dir, const std::string& name, int access, mode_t mode, int* fd) {
  return inner_.OpenForWrite(dir, name, access, mode, fd);
}
int DiskWrapper::Duplicate(int fd, int* copy) { return inner_.Duplicate(fd, copy); }
int DiskWrapper::SetBlocking(int fd, bool blocking) { return inner_.SetBlocking(fd, blocking); }
int DiskWrapper::Close(int fd) { return inner_.Close(fd); }
int DiskWrapper::Read(int fd, void* buffer, std::size_t n, std::size_t* got) {
  return inner_.Read(fd, buffer, n, got);
}
// Read and ReadAt are forwarded apart, as are Write and WriteAt: a subclass that watches kRead or
// kWrite has to override both of the pair.
int DiskWrapper::ReadAt(int fd, int64_t offset, void* buffer, std::size_t n, std::size_t* got) {
  return inner_.ReadAt(fd, offset, buffer, n, got);
}
int DiskWrapper::Write(int fd, const void* data, std::size_t n, std::size_t* put) {
  return inner_.Write(fd, data, n, put);
}
int DiskWrapper::WriteAt(int fd, int64_t offset, const void* data, std::size_t n,
                         std::size_t* put) {
  return inner_.WriteAt(fd, offset, data, n, put);
}
int DiskWrapper::Seek(int fd, int64_t offset, int whence, int64_t* at) {
  return inner_.Seek(fd, offset, whence, at);
}
int DiskWrapper::Truncate(int fd, int64_t length) { return inner_.Truncate(fd, length); }
int DiskWrapper::SetMode(int fd, mode_t mode) { return inner_.SetMode(fd, mode); }
int DiskWrapper::SetOwner(int fd, uid_t uid, gid_t gid) { return inner_.SetOwner(fd, uid, gid); }
int DiskWrapper::Sync(int fd) { return inner_.Sync(fd); }
// Bytes copied here pass through neither Read nor Write of the wrapper, so a subclass that tracks
// file contents has to override this as well.
int DiskWrapper::CopyRange(int from, int to, std::size_t n, std::size_t* copied) {
  return inner_.CopyRange(from, to, n, copied);
}
int DiskWrapper::Rename(int fromDir, const std::string& from, int toDir, const std::string& to) {
  return inner_.Rename(fromDir, from, toDir, to);
}
int DiskWrapper::Link(int fromDir, const std::string& from, int toDir, const std::string& to) {
  return inner_.Link(fromDir, from, toDir, to);
}
int DiskWrapper::Remove(int dir, const std::string& name) { return inner_.Remove(dir, name); }
// Lock, LockRange and TestLock share kLock but are forwarded one by one, so watching locks takes
// three overrides.
int DiskWrapper::Lock(int fd, LockKind kind, bool wait) { return inner_.Lock(fd, kind, wait); }
int DiskWrapper::LockRange(int fd, LockKind kind, int64_t start, int64_t length) {
  return inner_.LockRange(fd, kind, start, length);
}
int DiskWrapper::TestLock(int fd, LockKind kind, int64_t start, int64_t length, bool* conflicts) {
  return inner_.TestLock(fd, kind, start, length, conflicts);
}

}  // namespace lorvant
