// An exclusive, non-blocking open file description lock on a file that is never deleted:
// two copies of the program never purge at the same time. Released when the object goes.
#pragma once

#include <string>

namespace lorvant {

class InstanceLock {
 public:
  InstanceLock() = default;
  // Throws ProgramError 70 when another process holds the lock.
  explicit InstanceLock(const std::string& hostPath);
  ~InstanceLock();
  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace lorvant
