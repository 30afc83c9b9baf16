// "Permission denied" (a file that another process holds locked): panel 7 names the file, a
// retry is announced, and after 5 seconds (give or take a quarter of a second, at random, so
// that the retries cannot keep step with a node that locks periodically) the failed
// operation is attempted again; 40
// retries per run in all, then the program gives up with kExitStillLocked. --wait SECONDS
// allows as many retries as fit in SECONDS instead (0: the program gives up at once).
#pragma once

#include <string>

#include "errors/error_log.h"
#include "purge/program_context.h"

namespace lorvant {

inline constexpr int kRetryBudget = 40;
inline constexpr int kRetrySeconds = 5;
// The spread of each 5-second wait, in timer ticks either way (see RetryTicks).
inline constexpr int kRetrySpreadTicks = 5;

// Returns when the operation is to be attempted again; otherwise ends the program.
void PermissionDeniedRetry(ProgramContext& ctx, ErrorLogEntry& log, const std::string& failedFile);

}  // namespace lorvant
