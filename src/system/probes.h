// System probes with their Linux meaning and the existence primitive.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lorvant {

// -1 when a lock can be taken on a file in hostDir (the home directory), else 0: that is
// what file sharing means on Linux (it fails, for example, on a mount without locks).
int16_t ShareInstalled(const std::string& hostDir);

// A NetWare shell is never present on Linux: always 0.
int16_t NetWareShellPresent();

// -1 when the host file could be opened for reading (and was closed again), else 0.
// Never throws, never prompts; a directory is not a file.
int16_t FileExistsPrim(std::string_view hostPath);

}  // namespace lorvant
