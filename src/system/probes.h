// System probes with their Linux meaning: file sharing and the NetWare shell.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lorvant {

class FileHost;  // file_host.h

// The start-up's test for file sharing, with what it found for the message when there is
// none. File sharing on Linux means that a lock can be taken on a file in hostDir (the home
// directory); it fails, for example, on a mount without locks. The probe takes and drops a
// read lock on byte 1 of the installation's lock file (instance_lock.h), created empty when
// missing and never deleted; a purge holding its lock on byte 0 is not disturbed, and
// neither is another probe. Without mayCreate (a dry run) a missing lock file is not
// created: the lock is then tried on the folder itself. A host without locks (file sharing
// really missing) is told from a lock file that cannot be made at all (no right to write the
// folder, a read-only mount, a full disk).
struct SharingProbe {
  enum class Kind {
    kPresent,     // a lock could be taken (or someone else holds one)
    kNoLocks,     // the lock file is there, but the host grants no locks on it
    kNoLockFile,  // the lock file could be neither created nor opened
  };
  Kind kind = Kind::kPresent;
  std::string cause;     // the host's cause in words for kNoLocks and kNoLockFile
  std::string lockFile;  // the host path of the lock file
};
SharingProbe ProbeSharing(const FileHost& files, const std::string& hostDir, bool mayCreate = true);

// A NetWare shell is never present on Linux: always 0. The start-up asks it all the same,
// as it always has: either a NetWare shell or file sharing lets a purge go on, and the
// check of file sharing comes only when this says no shell.
int16_t NetWareShellPresent();

}  // namespace lorvant
