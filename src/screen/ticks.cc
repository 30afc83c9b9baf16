#include "screen/ticks.h"

#include <algorithm>
#include <cmath>

#include "screen/screen.h"
#include "system/interrupt.h"

namespace lorvant {
namespace {

constexpr std::size_t kToneFrequencyOffset = 25;
constexpr int kHighestToneFrequency = 6999;
constexpr double kDefaultBeepHz = 1000;
constexpr double kBeepTicks = 0.5;

// ToneFrequency: the signed 16-bit little-endian field of the options record.
int16_t ToneFrequency(const ProgramContext& ctx) {
  const auto& record = ctx.install.OptionsRecord;
  return static_cast<int16_t>(record[kToneFrequencyOffset] |
                              (record[kToneFrequencyOffset + 1] << 8));
}

uint16_t LowWord(Clock& clock) { return static_cast<uint16_t>(clock.Ticks() & 0xFFFF); }

}  // namespace

void WaitTicks(ProgramContext& ctx, uint16_t n) {
  if (n == 0) return;
  if (ctx.screen) ctx.screen->Show(true);
  Clock& clock = *ctx.clock;
  uint16_t reference = LowWord(clock);
  for (uint16_t i = 0; i < n; ++i) {
    uint16_t now;
    while ((now = LowWord(clock)) == reference) {
      InterruptPoint(ctx);
      clock.Idle();
    }
    reference = now;
  }
}

bool SomeoneWatches(const ProgramContext& ctx) {
  return ctx.screen == nullptr || ctx.screen->backend == nullptr || ctx.screen->backend->Watched();
}

void WaitToBeRead(ProgramContext& ctx, uint16_t n) {
  if (SomeoneWatches(ctx)) WaitTicks(ctx, n);
}

// There is no speaker to hold the program up, so the program waits for the tone itself. A
// wait of k ticks lasts between k - 1 and k ticks, so a fraction of a tick counts as one:
// half a tick costs a half on average, never more than one.
void Sound(ProgramContext& ctx, double hz, double ticks) {
  if (ctx.screen) ctx.screen->speaker.played.push_back(Tone{hz, ticks});
  if (!(ticks > 0) || !SomeoneWatches(ctx)) return;
  double whole = std::ceil(std::min(ticks, 65535.0));
  WaitTicks(ctx, static_cast<uint16_t>(whole));
}

void Beep(ProgramContext& ctx) {
  ctx.err.SiteCode = kBeepSiteCode;
  if (!ctx.install.SoundOn) return;
  int frequency = ToneFrequency(ctx);
  if (frequency > kHighestToneFrequency) return;
  if (ctx.screen && ctx.screen->backend) ctx.screen->backend->Bell();
  Sound(ctx, frequency > 0 ? frequency : kDefaultBeepHz, kBeepTicks);
}

}  // namespace lorvant
