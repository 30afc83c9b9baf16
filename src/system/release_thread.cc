#include "system/release_thread.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace lorvant {
namespace {

class Releaser {
 public:
  ~Releaser() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  void Hand(UniqueFd fd) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread(&Releaser::Work, this);
      } catch (const std::system_error&) {
        return;  // fd closes here, as it always did
      }
    }
    queue_.push_back(std::move(fd));
    changed_.notify_all();
  }

  void WaitIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return queue_.empty() && !busy_; });
  }

 private:
  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and nothing left
      UniqueFd fd = std::move(queue_.front());
      queue_.pop_front();
      busy_ = true;
      lock.unlock();
      fd = UniqueFd();  // the close, unchecked: the file's name is gone already
      lock.lock();
      busy_ = false;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<UniqueFd> queue_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

// Destroyed when the program ends: the thread finishes what it holds first.
Releaser& TheReleaser() {
  static Releaser releaser;
  return releaser;
}

}  // namespace

void ReleaseInBackground(UniqueFd fd) {
  if (fd.valid()) TheReleaser().Hand(std::move(fd));
}

void WaitForBackgroundReleases() { TheReleaser().WaitIdle(); }

}  // namespace lorvant
