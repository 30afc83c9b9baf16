// The end of a run that a signal interrupted (system/interrupt.h): a purge that had not
// replaced its log takes back what it had put on disk (its side files, the temporary file
// of the replacement, the pending copy of its purged entries), so that the log is as it was
// and nothing is found twice; one line says that the run was interrupted and what is on
// disk; the entry goes to LORVANT.ERR; the exit code is 128 + the signal's number.
#pragma once

#include "purge/program_context.h"

namespace lorvant {

[[noreturn]] void EndInterrupted(ProgramContext& ctx, int signal);

}  // namespace lorvant
