// The host's own file calls behind the Disk interface (disk.h): one call a method, errno back.
#pragma once

#include "system/disk.h"

namespace lorvant {

// Has no fields of its own, so one object can serve many open files. Descriptors handed out belong
// to the caller, who ends each with Close; on failure the fd output is left untouched.
class PosixDisk : public Disk {
 public:
  int OpenFolder(int dir, const std::string& name, bool followLink, int* fd) override;
  int ReadLink(int dir, const std::string& name, std::string* target) override;
  int Stat(int dir, const std::string& name, bool followLink, struct stat* st) override;
  int StatOpen(int fd, struct stat* st) override;
  int List(int dir, std::vector<std::string>* names) override;
  int MakeFolder(int dir, const std::string& name, mode_t mode) override;
  int RemoveFolder(int dir, const std::string& name) override;
  // Makes creations, renames and removals in the folder last through a crash; syncing a file alone
  // need not cover its name.
  int SyncFolder(int dir) override;
  int Create(int dir, const std::string& name, int access, mode_t mode, int* fd) override;
  int OpenForRead(int dir, const std::string& name, bool followLink, int* fd) override;
  // mode counts only when O_CREAT is in access and the file is new, and the umask still cuts it
  // down.
  int OpenForWrite(int dir, const std::string& name, int access, mode_t mode, int* fd) override;
  int Duplicate(int fd, int* copy) override;
  int SetBlocking(int fd, bool blocking) override;
  int Close(int fd) override;
  int Read(int fd, void* buffer, std::size_t n, std::size_t* got) override;
  int ReadAt(int fd, int64_t offset, void* buffer, std::size_t n, std::size_t* got) override;
  int Write(int fd, const void* data, std::size_t n, std::size_t* put) override;
  int WriteAt(int fd, int64_t offset, const void* data, std::size_t n, std::size_t* put) override;
  int Seek(int fd, int64_t offset, int whence, int64_t* at) override;
  int Truncate(int fd, int64_t length) override;
  int SetMode(int fd, mode_t mode) override;
  int SetOwner(int fd, uid_t uid, gid_t gid) override;
  int Sync(int fd) override;
  int CopyRange(int from, int to, std::size_t n, std::size_t* copied) override;
  // Replaces an existing file at to in one step, where Link fails with EEXIST instead.
  int Rename(int fromDir, const std::string& from, int toDir, const std::string& to) override;
  int Link(int fromDir, const std::string& from, int toDir, const std::string& to) override;
  int Remove(int dir, const std::string& name) override;
  int Lock(int fd, LockKind kind, bool wait) override;
  // Does not wait: a conflicting lock gives EAGAIN or EACCES. A length of 0 reaches to the end of
  // the file.
  int LockRange(int fd, LockKind kind, int64_t start, int64_t length) override;
  int TestLock(int fd, LockKind kind, int64_t start, int64_t length, bool* conflicts) override;
};

}  // namespace lorvant
