// The files of a test that needs no program context: opened on the host's own disk, with no
// folder held. Shared and const, so that no test can put another disk in place or hold
// folders in it; a test that does makes a FileHost of its own (system/file_host.h).
#pragma once

#include "system/disk.h"
#include "system/file_host.h"

namespace lorvant::testing {

inline const FileHost& PosixFiles() {
  static const FileHost files(PosixDiskInstance());
  return files;
}

}  // namespace lorvant::testing
