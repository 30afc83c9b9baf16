// The installation's own files in the home directory: their names are formed by appending
// the bare name to HomeDir ("C:\LORVANT\" + "Lorvant.opt"), and the host file is found
// through the DOS path resolver, which looks every component up case-insensitively.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "purge/program_context.h"
#include "system/file.h"

namespace lorvant {

// HomeDir + name, as the program names the file (and shows it in messages).
std::string InstallName(const ProgramContext& ctx, std::string_view name);

// Opens HomeDir + name for binary access on channel (closing it first). A missing file is
// created empty, so that its length tells whether the installation is complete. Failures go
// to the error handler, which retries a sharing conflict.
File& OpenInstallFile(ProgramContext& ctx, int channel, std::string_view name, Access access);

// The first bytes of an open file, up to size; fewer when the file is shorter.
std::string ReadFileStart(ProgramContext& ctx, File& file, std::size_t size);

// Clears the screen (white on black), prints the lines from row 1, tells the account, writes
// the entry in LORVANT.ERR (the first line, then the details: which file, what was wrong),
// closes all files and ends the program with kExitInstallation: the installation's stops.
[[noreturn]] void StopWithNotice(ProgramContext& ctx, std::initializer_list<std::string> lines,
                                 const std::vector<std::string>& details);

// "Lorvantool Not Configured!" on a black screen; why names the file and what is wrong with
// it, for the account and the error log.
[[noreturn]] void NotConfigured(ProgramContext& ctx, const std::string& why);

// Ends the run when the home directory holds no installation at all (none of Lorvant.opt,
// Lorvant.cfg and Lorvant.dat is there, or the folder itself is not): the notice names the
// folder looked in, how it was found and that lorvant-setup writes one; nothing is created,
// not even LORVANT.ERR; exit kExitInstallation. A home directory that cannot be placed on the
// host (an unmapped drive) is left to the file operations that follow, which report it.
void StopWithoutInstallation(ProgramContext& ctx);

// The home directory as messages name it: HomeDir (a native one as the host spells it), or
// "the current directory".
std::string HomeShown(const ProgramContext& ctx);

// The lock file LORVANT.LCK cannot be made or opened for writing in the home directory (no
// right to write there, a read-only mount, a full disk): the installation cannot purge. The
// notice names the folder and the host's cause; exit kExitInstallation.
[[noreturn]] void LockFileStop(ProgramContext& ctx, const std::string& lockFileHost,
                               const std::string& cause);

// "C:\LOR\Lorvant.opt holds 0 bytes, not 285 (/srv/lor/Lorvant.opt)": the installation
// file open on file as the program names it, what is wrong, and the host path.
std::string InstallFileFault(const ProgramContext& ctx, std::string_view name, const File& file,
                             const std::string& fault);

}  // namespace lorvant
