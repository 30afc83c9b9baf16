// The error handler's waits: a number of seconds on the timer tick that a key press cuts
// short (the key is consumed).
#pragma once

#include "purge/program_context.h"

namespace lorvant {

void WaitSecondsOrKey(ProgramContext& ctx, int seconds);
// The same wait, in timer ticks.
void WaitTicksOrKey(ProgramContext& ctx, uint32_t ticks);

}  // namespace lorvant
