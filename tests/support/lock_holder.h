// Another process that holds a file locked: a forked child takes a write lock on the whole
// file (a POSIX record lock, as DOS emulators take for the board's locks) and releases it
// when told to through a pipe.
#pragma once

#include <sys/types.h>

#include <string>

namespace lorvant::testing {

class LockHolder {
 public:
  // Returns once the child holds the lock.
  explicit LockHolder(const std::string& path);
  // Tells the child to let go and waits until it has.
  void Release();
  // Ends the child (releasing the lock if it still holds it) and reaps it.
  ~LockHolder();
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  bool released() const { return released_; }

 private:
  pid_t pid_ = -1;
  int command_ = -1;  // parent -> child
  int answer_ = -1;   // child -> parent
  bool released_ = false;
};

}  // namespace lorvant::testing
