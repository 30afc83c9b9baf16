/*
 * Sorts what happens on the way to a file into present, missing or unreadable: first its folder is
 * opened, then the name is looked at, then it is opened for reading. Failures come as exceptions
 * or errno values and end up as one result value, which the two functions at the end turn into a
 * number or a throw.
 */
#include "system/file_presence.h"

#include <sys/stat.h>

#include <cerrno>

#include "system/file_host.h"
#include "system/folder.h"

namespace lorvant {
namespace {

FilePresence Missing() { return {FilePresence::Kind::kMissing, std::nullopt}; }

FilePresence Unreadable(const ProgramError& error) {
  return {FilePresence::Kind::kUnreadable, error};
}

// Throws and catches at once, so that a failed look carries the same kind of ProgramError as a
// failed open.
FilePresence Failure(int err, const std::string& hostPath) {
  if (err == ENOENT || err == ENOTDIR) return Missing();
  try {
    ThrowErrno(err, "open", hostPath);
  } catch (const ProgramError& error) {
    return Unreadable(error);
  }
}

}  // namespace

FilePresence ProbeFile(const FileHost& files, const std::string& hostPath) {
  // A C string ends at the NUL, so passing such a name on would test a different file.
  if (hostPath.empty() || hostPath.find('\0') != std::string::npos) return Missing();
  Folder folder;
  try {
    folder = Folder::OfFile(files, hostPath);
  } catch (const ProgramError& error) {
    if (error.code() == kPathNotFound) return Missing();
    return Unreadable(error);
  }
  const std::string name = BaseName(hostPath);
  struct stat info {};
  // Looked at before the open: opening a device (a tape, a terminal) can do something.
  if (const int err = folder.disk().Stat(folder.fd(), name, true, &info)) {
    return Failure(err, hostPath);
  }
  if (!S_ISREG(info.st_mode)) return Missing();
  try {
    // A file swapped for something else between the look and the open does not count.
    folder.OpenFollowing(name);
  } catch (const ProgramError& error) {
    // The name was there at the look but went away before the open.
    if (error.code() == ErrorCodeFromErrno(ENOENT)) return Missing();
    // Told apart by the detail text, so these words must match those thrown by the open.
    if (error.detail() == "is not a regular file" || error.detail() == "is a directory") {
      return Missing();
    }
    return Unreadable(error);
  }
  return {FilePresence::Kind::kPresent, std::nullopt};
}

int16_t FileExistsPrim(const FileHost& files, std::string_view hostPath) {
  // With no NUL, find gives npos and substr keeps the whole name.
  const std::string path(hostPath.substr(0, hostPath.find('\0')));
  return ProbeFile(files, path).kind == FilePresence::Kind::kPresent ? -1 : 0;
}

bool RequirePresentOrMissing(const FileHost& files, const std::string& hostPath) {
  const FilePresence presence = ProbeFile(files, hostPath);
  // failure is set whenever the kind is kUnreadable, so it can be dereferenced here.
  if (presence.kind == FilePresence::Kind::kUnreadable) throw *presence.failure;
  return presence.kind == FilePresence::Kind::kPresent;
}

}  // namespace lorvant
