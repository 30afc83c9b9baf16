/*
 * Keeps the run's current disk and held folders as pointers that nested scopes swap and put back,
 * and closes handed-over descriptors on one worker thread. A descriptor goes through a queue
 * guarded by one mutex, and one condition variable serves both the worker, which waits for work,
 * and those who wait for the queue to drain.
 */
#include "system/file_host.h"

#include <system_error>

namespace lorvant {

FileHost::~FileHost() {
  {
    // Set under the mutex, so the worker cannot miss it between testing its condition and going to
    // sleep.
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (releaser_.joinable()) releaser_.join();
}

void FileHost::ReleaseInBackground(UniqueFd fd) const {
  if (!fd.valid()) return;
  std::unique_lock<std::mutex> lock(mutex_);
  if (!releaser_.joinable()) {
    try {
      releaser_ = std::thread(&FileHost::ReleaseOnThread, this);
    } catch (const std::system_error&) {
      return;  // fd closes here, as it always did
    }
  }
  releases_.push_back(std::move(fd));
  // Wakes all, since the worker and a thread waiting for the drain may both sleep here with
  // different conditions.
  changed_.notify_all();
}

void FileHost::WaitForBackgroundReleases() const {
  std::unique_lock<std::mutex> lock(mutex_);
  // An empty queue is not enough: the last descriptor is popped before it is closed, and
  // releasing_ covers that gap.
  changed_.wait(lock, [&] { return releases_.empty() && !releasing_; });
}

void FileHost::ReleaseOnThread() const {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || !releases_.empty(); });
    if (releases_.empty()) return;  // stopping, and nothing left
    UniqueFd fd = std::move(releases_.front());
    releases_.pop_front();
    releasing_ = true;
    lock.unlock();
    // Runs without the mutex, so a slow close does not hold up a thread that hands over the next
    // descriptor.
    fd = UniqueFd();  // the close, unchecked: the file's name is gone already
    lock.lock();
    releasing_ = false;
    changed_.notify_all();
  }
}

UseDisk::UseDisk(FileHost& files, Disk& disk) : files_(files), previous_(files.disk_) {
  files.disk_ = &disk;
}

// The descriptors handed to the release thread meanwhile may be the disk's: they are closed
// before the disk can go.
UseDisk::~UseDisk() {
  files_.WaitForBackgroundReleases();
  files_.disk_ = previous_;
}

HoldFolders::HoldFolders(FileHost& files) : files_(files), previous_(files.holds_) {
  files.holds_ = this;
}
HoldFolders::~HoldFolders() { files_.holds_ = previous_; }

// The pointer is into the map: it stays good while other folders are kept, but not once Forget
// erases its entry.
const Folder* HoldFolders::Find(const std::string& hostPath) const {
  auto found = held_.find(hostPath);
  return found == held_.end() ? nullptr : &found->second;
}

void HoldFolders::Keep(const std::string& hostPath, const Folder& folder) {
  held_[hostPath] = folder;
}

void HoldFolders::Forget(const std::string& hostPath) {
  for (auto it = held_.begin(); it != held_.end();) {
    const std::string& key = it->first;
    // The slash test keeps siblings: forgetting "/a/b" drops "/a/b" and "/a/b/c" but not "/a/bc".
    const bool under = key == hostPath || (key.size() > hostPath.size() &&
                                           key.compare(0, hostPath.size(), hostPath) == 0 &&
                                           key[hostPath.size()] == '/');
    it = under ? held_.erase(it) : std::next(it);
  }
}

}  // namespace lorvant
