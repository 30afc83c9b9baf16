// Host file operations for the steps of a purge that must survive a crash: every call is
// checked, errno becomes a ProgramError (the program's error code, the operation and the
// path), and what has to be on disk is flushed there, the folder entries included. Whatever
// they create, write, rename or delete goes through the folder seam (system/folder.h), so a
// symbolic link at the name is never followed; these by-path forms open the folder for each
// call through the run's files (system/file_host.h), and code that works in one folder for
// long holds a Folder instead.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "system/file_host.h"
#include "system/folder.h"

namespace lorvant {

// open(2) with O_CLOEXEC; throws ProgramError. A read-only open follows links (the logs the
// sysop linked); an open that writes or creates goes through the folder seam.
UniqueFd OpenFd(const FileHost& files, const std::string& hostPath, int flags, int mode = 0644);

// fsync of a folder, so that a rename or a new entry in it survives a crash.
void SyncFolder(const FileHost& files, const std::string& folderHost);
// fsync of a file by its name.
void SyncPath(const FileHost& files, const std::string& hostPath);

void RenameFile(const FileHost& files, const std::string& fromHost, const std::string& toHost);

// Appends the bytes of in from offset from to its current end (or to offset to, when it is
// given and the file reaches that far) onto out; returns how many.
int64_t AppendRange(const UniqueFd& in, int64_t from, const UniqueFd& out, int64_t to = INT64_MAX);

// Appends bytes onto out.
void AppendBytes(const UniqueFd& out, std::string_view bytes);

// Up to n bytes of in from offset from (fewer where the file ends first).
std::string ReadRange(const UniqueFd& in, int64_t from, std::size_t n);

// Copies fromName to a new file toName (which must not exist), flushed to disk; it gets the
// permission bits of fromName.
void CopyDurably(const Folder& from, const std::string& fromName, const Folder& to,
                 const std::string& toName);

}  // namespace lorvant
