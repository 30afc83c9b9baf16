// A disk for power-cut tests: it passes every call to the host (through another Disk) and
// keeps, beside the real tree under its root, what a power cut would leave of it: per file
// the data as of its last flush (Sync), and per folder the entries as of the folder's last
// flush (SyncFolder), or under the second model every entry in the order it was made.
//
// Crash points are the calls after which a power cut is tried: every flush of a file or a
// folder, every rename, link and delete. CrashAfter(n) cuts the power right after the nth of
// them: from then on every call fails with EIO and changes nothing (the program ends its own
// way), until PowerCut() rebuilds the tree under the root as the cut left it and the disk
// works again. The rebuilt files are new files of the host; inode numbers are the disk's own
// (every Stat and StatOpen reports them), so that a file keeps its identity across a cut as
// it does on a real disk.
//
// What other processes do to the tree (the archiver writing an archive, deleting its input)
// is not seen call by call: it is taken as on disk at once when the disk next looks (before
// each crash point), as a program that flushes its own work (lorzip does) leaves it.
//
// One thread of control at a time (calls are serialised; a flush on another thread is one).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "system/disk.h"

namespace lorvant::testing {

class CrashDisk : public DiskWrapper {
 public:
  enum class Model {
    kOnlyFlushed,     // file data and folder entries as of their last flush
    kEntriesInOrder,  // every folder entry as made, in order; file data as of its last flush
  };

  // Takes everything under root as on disk already. deviceShift is added to every device
  // number the disk reports, as a file system mounted again may come back under another one;
  // every disk numbers its files (inodes) apart from all others.
  CrashDisk(Disk& inner, const std::string& root, Model model, uint64_t deviceShift = 0);
  ~CrashDisk() override;

  // Whether what other processes do is on disk at once (true, the default: a program that
  // flushes its own work, as lorzip does), or only as far as a flush of ours reaches it (an
  // archiver that flushes nothing: its archive's data and entry are lost to a cut unless the
  // program flushes them itself).
  void ForeignWorkFlushed(bool flushed) { foreignFlushed_ = flushed; }

  // Cuts the power right after the nth crash point from now (1 is the next); 0 never.
  void CrashAfter(int n);
  // Crash points passed since the last CrashAfter or PowerCut, and what each was.
  int points() const;
  std::vector<std::string> pointNames() const;
  bool crashed() const;
  // The tree under the root as the power cut left it (as now, when none came), the disk
  // working again, everything on it on disk.
  void PowerCut();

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
  int Rename(int fromDir, const std::string& from, int toDir, const std::string& to) override;
  int Link(int fromDir, const std::string& from, int toDir, const std::string& to) override;
  int Remove(int dir, const std::string& name) override;
  int Lock(int fd, LockKind kind, bool wait) override;
  int LockRange(int fd, LockKind kind, int64_t start, int64_t length) override;
  int TestLock(int fd, LockKind kind, int64_t start, int64_t length, bool* conflicts) override;

 private:
  using Id = uint64_t;
  struct Entry {
    bool folder = false;
    Id id = 0;
    bool operator==(const Entry&) const = default;
  };
  using Entries = std::map<std::string, Entry>;
  struct Data {
    std::string bytes;
    mode_t mode = 0644;
  };
  // One thing of the rebuilt tree: a folder or a file, by its path under the root.
  struct Piece {
    std::string path;
    Entry entry;
    std::string bytes;
    mode_t mode = 0;
  };

  Id IdOf(dev_t dev, ino_t ino);
  Id IdOfFd(int fd);
  // The real tree under the root: entries by folder.
  std::map<Id, Entries> Walk();
  void WalkFolder(int fd, Id id, std::map<Id, Entries>& tree);
  // What others did to the tree since the disk last looked, taken as on disk.
  void TakeForeignChanges();
  // After a call of ours that made, moved or deleted name in dir.
  void Made(int dir, const std::string& name, bool fresh = false);
  Id FreshId(dev_t dev, ino_t ino);
  static bool Anywhere(const std::map<Id, Entries>& tree, Id id);
  std::string PathIn(const std::map<Id, Entries>& tree, Id folder);
  void Gone(int dir, const std::string& name);
  void Passed(const std::string& what);
  std::vector<Piece> Image();
  void ImageFolder(Id id, const std::string& path, const std::map<Id, Entries>& entries,
                   std::vector<Piece>& pieces);

  std::string root_;
  Model model_;
  uint64_t deviceShift_ = 0;
  bool foreignFlushed_ = true;
  mutable std::mutex mutex_;
  std::map<std::pair<dev_t, ino_t>, Id> ids_;
  // Far above the host's own inode numbers, so that no file of another process is taken for
  // one of ours (the check for a log that a node holds open compares them).
  Id next_ = Id{1} << 40;
  Id rootId_ = 0;
  std::map<Id, Entries> seen_;     // the tree as the disk last knew it
  std::map<Id, Entries> durable_;  // folder entries on disk (kOnlyFlushed)
  std::map<Id, Data> data_;        // file data on disk; none: never flushed (empty)
  std::map<Id, mode_t> modes_;     // the last mode seen of each file and folder
  int crashAt_ = 0;
  int points_ = 0;
  std::vector<std::string> names_;
  bool dead_ = false;
  std::vector<Piece> image_;  // what the cut left, taken when it came
};

}  // namespace lorvant::testing
