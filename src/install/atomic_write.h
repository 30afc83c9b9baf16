// Writes a whole file so that it is never seen half-written: a temporary file in the same
// folder, every write checked, flushed to disk, renamed over the name, the folder flushed.
#pragma once

#include <string>
#include <string_view>

namespace lorvant {

class FileHost;  // system/file_host.h

// Throws ProgramError naming the file when any step fails; the temporary file is removed
// then and the old file (if any) stays as it was. Everything goes through the folder seam
// (system/folder.h): a link at the name is replaced, never written through, and in a folder
// of another user a run as root writes with that user's rights.
void WriteFileAtomically(const FileHost& files, const std::string& path, std::string_view contents);

}  // namespace lorvant
