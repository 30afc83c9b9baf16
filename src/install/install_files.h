// The installation's own files in the home directory: their names are formed by appending
// the bare name to HomeDir ("C:\LORVANT\" + "Lorvant.opt"), and the host file is found
// through the DOS path resolver, which looks every component up case-insensitively.
#pragma once

#include <string>
#include <string_view>

#include "system/context.h"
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

// Clears the screen (white on black), prints the lines from row 1, tells the account, closes
// all files and ends the program with exit code 0: the installation's orderly stops.
[[noreturn]] void StopWithNotice(ProgramContext& ctx, std::initializer_list<std::string> lines);

// "Lorvantool Not Configured!" on a black screen.
[[noreturn]] void NotConfigured(ProgramContext& ctx);

}  // namespace lorvant
