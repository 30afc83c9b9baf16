// Lines for standard error, so that no failure is ever silent: an error log that cannot be
// written, the details of a failure. While standard error is a terminal the screen may be
// on, the lines wait until the last screen is finished, so that they do not tear it.
#pragma once

#include <string>

#include "purge/program_context.h"

namespace lorvant {

void HostNotice(ProgramContext& ctx, const std::string& line);

// Writes the lines that waited; main calls it after the last screen.
void FlushHostNotices(ProgramContext& ctx);

}  // namespace lorvant
