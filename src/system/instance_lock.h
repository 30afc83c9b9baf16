// An exclusive, non-blocking open file description lock on a file that is never deleted:
// two copies of the program never purge at the same time. Released when the object goes.
//
// The installation's lock file is LORVANT.LCK in the home directory. The purge lock is a
// write lock on its byte 0 only; the file-sharing probe (probes.h) takes a read lock on
// byte 1, so that a probe and a purge never stand in each other's way.
#pragma once

#include <string>

#include "system/folder.h"

namespace lorvant {

class FileHost;  // file_host.h

inline constexpr const char* kInstanceLockName = "LORVANT.LCK";
inline constexpr long kInstanceLockByte = 0;
inline constexpr long kShareProbeByte = 1;

// The host path of the lock file in hostDir (a host directory, "" for the current one):
// an existing file whose name differs from LORVANT.LCK only in case is that file.
std::string InstanceLockPath(const FileHost& files, const std::string& hostDir);

class InstanceLock {
 public:
  InstanceLock() = default;  // not held
  // Throws ProgramError 70 when another process holds the lock, naming it when it could be
  // told ("another copy of lorpurge is purging (process 1234)"). The holder's process id is
  // written into the file.
  InstanceLock(const FileHost& files, const std::string& hostPath);
  InstanceLock(InstanceLock&& other) noexcept = default;
  InstanceLock& operator=(InstanceLock&& other) noexcept = default;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  bool held() const { return file_.valid(); }
  // The descriptor of the lock's open file description (-1 when not held): a child that
  // inherits it holds the lock with the program, and alone once the program is gone.
  int fd() const { return file_.get(); }

 private:
  UniqueFd file_;
};

}  // namespace lorvant
