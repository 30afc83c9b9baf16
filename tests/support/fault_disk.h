// For tests: a disk that passes every call on to another one and fails the calls it is told
// to, with the errno it is told, before they reach the host (nothing is done for a failed
// call). Either the Nth call of a kind (counted from 1 from the moment the rule is set), or
// every call (of a kind, or of any kind) that names a given file or folder: the name in the
// folder, or for a call on an open descriptor the name it was opened under; a name ending in
// "*" matches every name that begins with the rest ("DOWNLOAD.TXT.lorvant-*"). Calls are
// counted per kind whatever the rules.
#pragma once

#include <array>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "system/disk.h"

namespace lorvant {

class FaultDisk : public DiskWrapper {
 public:
  explicit FaultDisk(Disk& inner) : DiskWrapper(inner) {}

  // The nth call of op from now on fails with err (once).
  void FailNth(DiskOp op, int n, int err);
  // Every call of op that names name fails with err; with no op, every call that names it.
  void FailNamed(DiskOp op, const std::string& name, int err);
  void FailNamed(const std::string& name, int err);
  void Clear();

  // Calls of op so far, and how many the rules failed.
  int Calls(DiskOp op) const;
  int Failed() const;

  int OpenFolder(int dir, const std::string& name, bool followLink, int* fd) override;
  int ReadLink(int dir, const std::string& name, std::string* target) override;
  int Stat(int dir, const std::string& name, bool followLink, struct stat* st) override;
  int StatOpen(int fd, struct stat* st) override;
  int List(int dir, std::vector<std::string>* names) override;
  int MakeFolder(int dir, const std::string& name, mode_t mode) override;
  int RemoveFolder(int dir, const std::string& name) override;
  int SyncFolder(int dir) override;
  int Create(int dir, const std::string& name, int access, mode_t mode, int* fd) override;
  int OpenForRead(int dir, const std::string& name, bool followLink, int* fd) override;
  int OpenForWrite(int dir, const std::string& name, int access, mode_t mode, int* fd) override;
  int Duplicate(int fd, int* copy) override;
  int Close(int fd) override;
  int Read(int fd, void* buffer, std::size_t n, std::size_t* got) override;
  int ReadAt(int fd, int64_t offset, void* buffer, std::size_t n, std::size_t* got) override;
  int Write(int fd, const void* data, std::size_t n, std::size_t* put) override;
  int WriteAt(int fd, int64_t offset, const void* data, std::size_t n, std::size_t* put) override;
  int Truncate(int fd, int64_t length) override;
  int SetMode(int fd, mode_t mode) override;
  int SetOwner(int fd, uid_t uid, gid_t gid) override;
  int Sync(int fd) override;
  int CopyRange(int from, int to, std::size_t n, std::size_t* copied) override;
  int Rename(int fromDir, const std::string& from, int toDir, const std::string& to) override;
  int Link(int fromDir, const std::string& from, int toDir, const std::string& to) override;
  int Remove(int dir, const std::string& name) override;
  int Lock(int fd, LockKind kind, bool wait) override;
  int LockRange(int fd, LockKind kind, int64_t start, int64_t length) override;
  int TestLock(int fd, LockKind kind, int64_t start, int64_t length, bool* conflicts) override;

 private:
  struct Rule {
    std::optional<DiskOp> op;  // none: every kind
    std::string name;          // "" with nth
    int nth = 0;               // 0: every matching call
    int err = 0;
  };
  // The errno a call of op naming names gets (0: the call goes on).
  int Check(DiskOp op, std::initializer_list<const std::string*> names);
  // The same for a call on an open descriptor, by the name it was opened under.
  int CheckFd(DiskOp op, int fd);
  int Opened(int result, int* fd, const std::string& name);

  std::array<int, kDiskOpCount> calls_{};
  std::vector<Rule> rules_;
  std::map<int, std::string> names_;  // descriptor -> the name it was opened under
  int failed_ = 0;
  mutable std::mutex mutex_;  // a flush may run on a thread of its own
};

}  // namespace lorvant
