// Whether a file is there to be read, with the failures told apart: a file that is not there
// is missing (the program's notices say so and stop in order), while any other failure to
// open it (a device I/O error, a loop of links, no right to read it) is an error of its own,
// which must reach the error handler with its number rather than pass for a missing file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "system/program_error.h"

namespace lorvant {

class FileHost;  // file_host.h

struct FilePresence {
  enum class Kind { kPresent, kMissing, kUnreadable } kind = Kind::kMissing;
  std::optional<ProgramError> failure;  // the failed look or open (kUnreadable), naming it
};

// Looks at hostPath as the existence test does (stat, then an open for reading that does not
// block, through the folder seam): a regular file that opens is present; no such name, a
// missing folder on the way, or something that is not a regular file (a folder, a device)
// is missing; every other failure (a folder on the way that cannot be opened, a link the
// seam does not follow, an I/O error) is unreadable.
FilePresence ProbeFile(const FileHost& files, const std::string& hostPath);

// ProbeFile as the DOS primitive answered: -1 when the host file is present, else 0 (missing
// or unreadable alike). Never throws, never prompts; a name is tested up to a NUL in it, and
// the whole of it however long.
int16_t FileExistsPrim(const FileHost& files, std::string_view hostPath);

// Throws the ProgramError of an unreadable file (operation "open"); returns true when the
// file is present and false when it is missing.
bool RequirePresentOrMissing(const FileHost& files, const std::string& hostPath);

}  // namespace lorvant
