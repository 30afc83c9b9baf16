/*
 * Holds the screen for a span of timer ticks, looking for a key and an interrupt before each idle
 * step.
 */
#include "errors/timed_wait.h"

#include <cmath>

#include "screen/screen.h"
#include "system/interrupt.h"

namespace lorvant {

void WaitSecondsOrKey(ProgramContext& ctx, int seconds) {
  WaitTicksOrKey(ctx, static_cast<uint32_t>(std::lrint(seconds * kTicksPerSecond)));
}

void WaitTicksOrKey(ProgramContext& ctx, uint32_t ticks) {
  ctx.screen->Show(true);
  const uint32_t start = ctx.clock->Ticks();
  // Zero ticks skip the loop, so no key is consumed.
  while (ctx.clock->Ticks() - start < ticks) {
    if (ctx.screen->backend != nullptr && ctx.screen->backend->PollKey()) return;
    InterruptPoint(ctx);
    ctx.clock->Idle();
  }
}

}  // namespace lorvant
