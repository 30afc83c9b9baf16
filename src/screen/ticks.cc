#include "screen/ticks.h"

#include <algorithm>
#include <cmath>

#include "screen/screen.h"

namespace lorvant {

namespace {

constexpr std::size_t kToneFrequencyOffset = 25;
constexpr int kHighestTone = 7000;  // from here on the attention tone is silent
constexpr double kDefaultTone = 1000;
constexpr double kBeepTicks = 0.5;

uint16_t LowWord(Clock& clock) { return static_cast<uint16_t>(clock.Ticks() & 0xFFFF); }

int16_t ToneFrequency(const InstallState& install) {
  const auto& record = install.OptionsRecord;
  return static_cast<int16_t>(record[kToneFrequencyOffset] |
                              (record[kToneFrequencyOffset + 1] << 8));
}

}  // namespace

void WaitTicks(ProgramContext& ctx, uint16_t n) {
  if (ctx.screen) ctx.screen->Show(true);
  if (n == 0 || !ctx.clock) return;
  Clock& clock = *ctx.clock;
  uint16_t reference = LowWord(clock);
  for (uint16_t i = 0; i < n; ++i) {
    uint16_t now = LowWord(clock);
    while (now == reference) {
      clock.Idle();
      now = LowWord(clock);
    }
    reference = now;
  }
}

// There is no speaker to hold the program up, so the tone's time is waited here: its whole
// ticks, and a fraction as one more change of the counter, which comes within a tick.
void Sound(ProgramContext& ctx, double hz, double ticks) {
  if (ctx.screen) ctx.screen->speaker.played.push_back(Tone{hz, ticks});
  if (!(ticks > 0)) return;
  const double whole = std::floor(ticks);
  const double limit = 65535;
  uint16_t n = static_cast<uint16_t>(std::min(whole, limit));
  if (ticks > whole && n < limit) ++n;
  WaitTicks(ctx, n);
}

void Beep(ProgramContext& ctx) {
  ctx.err.SiteCode = 5;
  if (!ctx.install.SoundOn) return;
  const int16_t tone = ToneFrequency(ctx.install);
  if (tone >= kHighestTone) return;
  if (ctx.screen && ctx.screen->backend) ctx.screen->backend->Bell();
  Sound(ctx, tone > 0 ? tone : kDefaultTone, kBeepTicks);
}

}  // namespace lorvant
