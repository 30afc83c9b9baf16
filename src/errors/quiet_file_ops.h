// The quiet file operations: the existence test and the deletion that never fail. They trap
// every error, show nothing, log nothing and leave SiteCode and OpenFileCode alone (unlike
// Guarded, which takes a failure to the error handler); NeededFileExists alone hands a file
// that is there but cannot be read to the handler. Names are DOS or native paths. Whether a
// file is there is asked of ProbeFile (system/file_presence.h), the program's one test.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "purge/program_context.h"
#include "system/environment.h"

namespace lorvant {

// -1 when the file can be opened for reading, else 0 ("" and directories are 0).
int16_t FileExists(const Host& host, std::string_view name);

// FileExists for a file that the program goes on to read (Lorvant.dat, PCBoard.dat, a log,
// the purged-lines file): true or false as FileExists says, except that a file that is there
// but cannot be opened (a device I/O error, a loop of links, no right to read it) is not
// taken for a missing one: that failure goes to the error handler with its number. A name
// that does not resolve to a host path counts as missing, as for FileExists.
bool NeededFileExists(ProgramContext& ctx, std::string_view name);

// Deletes the file when it exists; sets failed to -1 when it was not deleted, otherwise
// leaves it as the caller set it. As DOS, it does not delete a read-only file (one without
// any write permission, the way DOS emulators show the attribute) or a file in use (one on
// which another process holds a lock): the board may still be writing to it.
void DeleteFile(const Host& host, std::string_view name, int16_t& failed);
// The same; why gets the reason in words when a file that is there was not deleted
// ("read-only", "in use by another process", the host's cause), else "".
void DeleteFile(const Host& host, std::string_view name, int16_t& failed, std::string& why);

}  // namespace lorvant
