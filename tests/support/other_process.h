// Real other processes for tests: one that holds a lock on a file until it is let go, and
// one that runs a check as an unprivileged user (root reads every file; nobody does not).
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace lorvant::testing {

// A forked child that opens path, takes a lock on [start, start + length) (length 0: to
// the end, however far the file grows) and holds it until this object is destroyed.
class HeldLock {
 public:
  enum class Kind { kOpenFileDescription, kClassic };
  // type is F_RDLCK or F_WRLCK.
  HeldLock(const std::string& path, Kind kind, short type, off_t start = 0, off_t length = 0);
  ~HeldLock();
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  // True when the child took the lock.
  bool held() const { return held_; }

 private:
  pid_t pid_ = -1;
  int release_ = -1;  // write end; closing it lets the child go
  bool held_ = false;
};

// Runs check in a forked child as user and group nobody (65534) and returns its result
// (0 to 255), or -1 when the child could not change its user or did not end normally.
int RunAsNobody(const std::function<int()>& check);

}  // namespace lorvant::testing
