// The files of a run on the host: the disk that every Folder and File of the run is opened
// through (disk.h), the folders the run holds by their host path, and the thread that closes
// the last descriptors of big files off the purge's way. Made once by each program's main
// (lorpurge's as part of its Host, system/host.h) and by a test, and handed to the code that
// opens files by their path; a handle opened through it keeps its disk, so a FileHost, and
// every disk put in place in it, must outlive every handle opened through it.
//
//   FileHost files(PosixDiskInstance());
//   HoldFolders holds(files);                 // a run: every folder opened by path is held
//   Folder home = Folder::Open(files, "/srv/lorvant");
//   ...
//   FaultDisk faults(PosixDiskInstance());    // a test: its disk in place for what it runs
//   faults.FailNth(DiskOp::kWrite, 3, ENOSPC);
//   UseDisk use(files, faults);
//
// The release thread: closing the last descriptor of a file whose name is gone frees its
// blocks and its pages in memory (a tenth of a second for a log of a few hundred megabytes),
// so it happens while the purge goes on. The program waits for the thread when it ends, after
// the totals; a UseDisk scope waits for it when it ends too, so that no descriptor handed over
// meanwhile outlives the disk it came from.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "system/disk.h"
#include "system/folder.h"

namespace lorvant {

class HoldFolders;

class FileHost {
 public:
  explicit FileHost(Disk& disk) : disk_(&disk) {}
  ~FileHost();  // the release thread finishes what it holds first
  FileHost(const FileHost&) = delete;
  FileHost& operator=(const FileHost&) = delete;

  // The disk of the run: the one it was made with, or the one a UseDisk scope put in its place.
  Disk& disk() const { return *disk_; }
  // The innermost HoldFolders scope on this host, or nullptr.
  HoldFolders* holds() const { return holds_; }

  // Closes fd on the release thread (started on first use); at once when no thread can be had.
  void ReleaseInBackground(UniqueFd fd) const;
  // Waits until every descriptor handed over so far is closed.
  void WaitForBackgroundReleases() const;

 private:
  friend class UseDisk;
  friend class HoldFolders;
  void ReleaseOnThread() const;

  Disk* disk_;
  HoldFolders* holds_ = nullptr;

  // The release thread's queue: a host that is const still closes what it is handed.
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable std::deque<UniqueFd> releases_;
  mutable bool releasing_ = false;
  bool stopping_ = false;
  mutable std::thread releaser_;
};

// Puts a disk in place of the host's for the scope's lifetime. Scopes nest; they are for one
// thread of control (set them before starting threads that open files).
class UseDisk {
 public:
  UseDisk(FileHost& files, Disk& disk);
  ~UseDisk();
  UseDisk(const UseDisk&) = delete;
  UseDisk& operator=(const UseDisk&) = delete;

 private:
  FileHost& files_;
  Disk* previous_;
};

// While it lives, Folder::Open on its host holds every folder it opens by host path for the
// rest of the scope and gives the held one for the same path again. A run makes one
// (lorpurge's and lorvant-setup's main); scopes nest, the innermost holds.
class HoldFolders {
 public:
  explicit HoldFolders(FileHost& files);
  ~HoldFolders();
  HoldFolders(const HoldFolders&) = delete;
  HoldFolders& operator=(const HoldFolders&) = delete;

  // The held folder for hostPath, or nullptr.
  const Folder* Find(const std::string& hostPath) const;
  void Keep(const std::string& hostPath, const Folder& folder);
  // Forgets hostPath and every folder under it (a folder removed or renamed away).
  void Forget(const std::string& hostPath);

 private:
  FileHost& files_;
  std::map<std::string, Folder> held_;
  HoldFolders* previous_;
};

}  // namespace lorvant
