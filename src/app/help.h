// The command-line help panel: the five command forms, a wait for a key, exit code 0.
#pragma once

#include "system/context.h"

namespace lorvant {

[[noreturn]] void ShowHelp(ProgramContext& ctx);

}  // namespace lorvant
