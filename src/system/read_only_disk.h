// The disk of a dry run: reads, stats, listings, flushes and locks pass on to another disk;
// every call that would change what is on the disk (disk.h's DiskOpChanges: a create, an open
// for writing, a write, truncate, rename, link, delete, a folder made or removed, a mode or
// owner change) is refused with EROFS and counted, never passed on. A dry run that ends with
// Attempts() == 0 changed nothing by construction; one that tried is a program error, which
// the run reports.
#pragma once

#include <string>
#include <vector>

#include "system/disk.h"

namespace lorvant {

class ReadOnlyDisk : public DiskWrapper {
 public:
  explicit ReadOnlyDisk(Disk& inner) : DiskWrapper(inner) {}

  // The changing calls refused so far, and a line for each ("write LORVANT.ERR").
  int Attempts() const { return static_cast<int>(attempts_.size()); }
  const std::vector<std::string>& AttemptsMade() const { return attempts_; }

  int MakeFolder(int dir, const std::string& name, mode_t mode) override;
  int RemoveFolder(int dir, const std::string& name) override;
  int Create(int dir, const std::string& name, int access, mode_t mode, int* fd) override;
  int OpenForWrite(int dir, const std::string& name, int access, mode_t mode, int* fd) override;
  int Write(int fd, const void* data, std::size_t n, std::size_t* put) override;
  int WriteAt(int fd, int64_t offset, const void* data, std::size_t n, std::size_t* put) override;
  int Truncate(int fd, int64_t length) override;
  int SetMode(int fd, mode_t mode) override;
  int SetOwner(int fd, uid_t uid, gid_t gid) override;
  int CopyRange(int from, int to, std::size_t n, std::size_t* copied) override;
  int Rename(int fromDir, const std::string& from, int toDir, const std::string& to) override;
  int Link(int fromDir, const std::string& from, int toDir, const std::string& to) override;
  int Remove(int dir, const std::string& name) override;

 private:
  int Refuse(DiskOp op, const std::string& what);
  std::vector<std::string> attempts_;
};

}  // namespace lorvant
