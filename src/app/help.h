// The command-line help panel: the five command forms, a wait for a key, and the end of the
// program: exit code 0 when no command was given, kExitUsage when a command was not
// recognised or its argument was rejected.
#pragma once

#include <string>

#include "purge/program_context.h"

namespace lorvant {

// usageFault is empty for a run without a command; otherwise it says what was wrong
// ("Command not recognised: TEXTDAY:30"), and it goes to LORVANT.ERR with the command line.
[[nodiscard]] int ShowHelp(ProgramContext& ctx, const std::string& usageFault = {});

}  // namespace lorvant
