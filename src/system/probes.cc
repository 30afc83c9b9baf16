#include "system/probes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "system/file_host.h"
#include "system/folder.h"
#include "system/instance_lock.h"
#include "system/program_error.h"

namespace lorvant {
namespace {

constexpr int16_t kFalse = 0;

// The lock file, never through a link at its name; -1 when it cannot be had, with the
// host's cause of the failed create in cause; kLinkAtLockFile when a symbolic link stands
// there. Without mayCreate a missing lock file is not made: the folder itself takes the
// probe's lock.
UniqueFd OpenProbeFile(const FileHost& files, const std::string& path, bool mayCreate,
                       std::string& cause, bool* link) {
  *link = false;
  try {
    Folder folder = Folder::OfFile(files, path);
    // Locks cannot be tried on it; the purge lock refuses the link with an error naming it,
    // which tells the sysop more than a missing file sharing would.
    if (folder.Kind(BaseName(path)) == EntryKind::kLink) {
      *link = true;
      return UniqueFd();
    }
    try {
      if (!mayCreate) return folder.OpenForRead(BaseName(path));
      return folder.OpenForWrite(BaseName(path), O_RDWR | O_CREAT);
    } catch (const ProgramError& error) {
      cause = error.detail();
      // A home directory we may read but not write still has locks if the file is there.
      if (mayCreate) return folder.OpenForRead(BaseName(path));
      return folder.DuplicateFd();
    }
  } catch (const ProgramError& error) {
    if (cause.empty()) cause = error.detail();
    return UniqueFd();
  }
}

}  // namespace

SharingProbe ProbeSharing(const FileHost& files, const std::string& hostDir, bool mayCreate) {
  SharingProbe probe;
  probe.lockFile = InstanceLockPath(files, hostDir);
  bool link = false;
  UniqueFd file = OpenProbeFile(files, probe.lockFile, mayCreate, probe.cause, &link);
  if (link) {
    probe.cause.clear();
    return probe;
  }
  if (!file.valid()) {
    probe.kind = SharingProbe::Kind::kNoLockFile;
    return probe;
  }
  probe.cause.clear();
  const int err = file.disk().LockRange(file.get(), LockKind::kShared, kShareProbeByte, 1);
  file = UniqueFd();  // drops the probe's lock
  // A lock refused because someone holds one proves as well that locks work.
  if (err != 0 && err != EAGAIN && err != EACCES) {
    probe.kind = SharingProbe::Kind::kNoLocks;
    probe.cause = std::strerror(err);
  }
  return probe;
}

int16_t NetWareShellPresent() { return kFalse; }

}  // namespace lorvant
