// "Permission denied" (a file that another process holds locked): panel 7 names the file, a
// retry is announced, and after 5 seconds the failed operation is attempted again; 40
// retries per run in all, then the program gives up with kExitStillLocked. --wait SECONDS
// allows as many retries as fit in SECONDS instead (0: the program gives up at once).
#pragma once

#include <string>

#include "errors/error_log.h"
#include "purge/program_context.h"

namespace lorvant {

inline constexpr int kRetryBudget = 40;
inline constexpr int kRetrySeconds = 5;

// Returns when the operation is to be attempted again; otherwise ends the program.
void PermissionDeniedRetry(ProgramContext& ctx, ErrorLogEntry& log, const std::string& failedFile);

}  // namespace lorvant
