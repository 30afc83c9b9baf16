#include "system/instance_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "system/dos_path.h"
#include "system/file_host.h"
#include "system/folder.h"
#include "system/program_error.h"

namespace lorvant {
namespace {

// The holder writes its process id into the file, so that a second copy can say whom it is
// waiting for (the lock itself does not tell: an open file description lock has no owner).
void WriteHolder(const UniqueFd& file) {
  try {
    file.Truncate(0);
    file.WriteAllAt(0, std::to_string(::getpid()) + "\n");
  } catch (const ProgramError&) {
    // The lock is held all the same; a second copy only cannot say whom it waits for.
  }
}

std::string HolderText(const UniqueFd& file) {
  char text[32] = {};
  std::size_t got = 0;
  try {
    got = file.ReadAt(0, text, sizeof text - 1);
  } catch (const ProgramError&) {
  }
  const long pid = got > 0 ? std::strtol(text, nullptr, 10) : 0;
  const std::string who = "another copy of lorpurge is purging";
  return pid > 0 ? who + " (process " + std::to_string(pid) + ")" : who;
}

}  // namespace

std::string InstanceLockPath(const FileHost& files, const std::string& hostDir) {
  std::string path = hostDir;
  if (!path.empty() && path.back() != '/') path += '/';
  path += kInstanceLockName;
  try {
    // A host path: no drive letter, so no drive setting is needed.
    return ResolveDosPath(Environment(), files, path);
  } catch (const ProgramError&) {
    return path;  // two names differing in case: ours is the one written exactly
  }
}

namespace {

// The lock file, never through a link at its name: a planted one would have it made
// anywhere. In another user's home directory a root run opens it with that user's rights;
// one that a root run of an earlier version made there (root's own, which that user may not
// open for writing) is still locked, since a lock writes nothing.
// The file is written in place (the holder's process id): in another user's folder one with
// more than one hard link, or of an owner other than the folder's, is refused, naming why.
UniqueFd OpenLockFile(const Folder& folder, const std::string& name) {
  try {
    return folder.OpenInPlace(name, O_RDWR | O_CREAT);
  } catch (const ProgramError& error) {
    if (!folder.rights().switched || folder.Kind(name) != EntryKind::kFile) throw;
    struct stat st = folder.Stat(name);
    if (st.st_uid != 0) throw;  // another user's file: the refusal says whose
    return folder.OpenRootsFileForLocking(name);
  }
}

}  // namespace

InstanceLock::InstanceLock(const FileHost& files, const std::string& hostPath) {
  // A home directory that is not there is a missing file here, as it has always been.
  Folder folder;
  try {
    folder = Folder::OfFile(files, hostPath);
  } catch (const ProgramError& error) {
    if (error.code() == kPathNotFound) ThrowErrno(ENOENT, "open", hostPath);
    throw;
  }
  UniqueFd file = OpenLockFile(folder, BaseName(hostPath));
  const int err = file.disk().LockRange(file.get(), LockKind::kExclusive, kInstanceLockByte, 1);
  if (err != 0) {
    if (err == EAGAIN || err == EACCES) {
      throw ProgramError(kPermissionDenied, "lock", hostPath, HolderText(file));
    }
    ThrowErrno(err, "lock", hostPath);
  }
  WriteHolder(file);
  file_ = std::move(file);
}

}  // namespace lorvant
