// Finding the home directory: LORVANT (";"-separated fields, "NS", the first field with ":\"
// or an absolute native path names the directory) read again on every call, then the PATH
// search (split at ":" on Linux) for lorpurge or Lorvant.exe together with Lorvant.dat.
#pragma once

#include "purge/program_context.h"

namespace lorvant {

// Updates HomeDir, SkipShareCheck and HomeFoundBy in ctx.install.
void FindHomeDir(ProgramContext& ctx);

}  // namespace lorvant
