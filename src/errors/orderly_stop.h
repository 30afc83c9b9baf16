// The stops that leave the job undone without a host failure: a usage error, an installation
// that cannot be used, a board file that is missing, a log line without a readable date, a
// lock that never came free. Each has its own exit code (system/exit_codes.h) and its entry
// in LORVANT.ERR, so that a cron job or a sysop reading the log can tell what happened.
#pragma once

#include <string>
#include <vector>

#include "purge/program_context.h"

namespace lorvant {

// Appends the stop's entry: the separator and header (while RetryCount is 0 or 1), the
// message, the error-code line, then each detail line (what was looked at, the host's
// cause), the last two kinds with two leading blanks as the handler writes its lines.
void LogOrderlyStop(ProgramContext& ctx, const std::string& message,
                    const std::vector<std::string>& details = {});

// The entry, the account's copy of the details, all files closed, and the end of the
// program with exitCode. The screen is the caller's: it has shown its notice already.
[[noreturn]] void EndOrderlyStop(ProgramContext& ctx, int exitCode, const std::string& message,
                                 const std::vector<std::string>& details = {});

}  // namespace lorvant
