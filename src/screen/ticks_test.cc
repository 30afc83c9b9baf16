#include "screen/ticks.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/test_context.h"

namespace lorvant {
namespace {

void SetToneFrequency(ProgramContext& ctx, int16_t hz) {
  const auto value = static_cast<uint16_t>(hz);
  ctx.install.OptionsRecord[25] = static_cast<uint8_t>(value & 0xFF);
  ctx.install.OptionsRecord[26] = static_cast<uint8_t>(value >> 8);
}

TEST(WaitTicksTest, CountsChangesOfTheCounterAndShowsTheScreenFirst) {
  testing::TestContext t;
  const uint32_t start = t.clock.Ticks();
  WaitTicks(t.ctx, 0);
  EXPECT_EQ(t.clock.Ticks(), start);
  EXPECT_EQ(t.backend.forcedShows, 1);
  WaitTicks(t.ctx, 18);
  EXPECT_EQ(t.clock.Ticks(), start + 18);
  EXPECT_EQ(t.backend.forcedShows, 2);
}

TEST(WaitTicksTest, WatchesOnlyTheLowWordAcrossItsWrap) {
  testing::TestContext t;
  t.clock.Advance(0x1FFFF - t.clock.Ticks());  // low word 0xFFFF
  WaitTicks(t.ctx, 3);
  EXPECT_EQ(t.clock.Ticks(), 0x20002u);
}

TEST(SoundTest, KeepsTheToneAndWaitsItsDuration) {
  struct Case {
    double ticks;
    uint32_t waited;
  };
  for (const Case c : {Case{20, 20}, Case{0.5, 1}, Case{1.5, 2}, Case{3, 3}}) {
    testing::TestContext t;
    const uint32_t start = t.clock.Ticks();
    Sound(t.ctx, 1500, c.ticks);
    EXPECT_EQ(t.clock.Ticks() - start, c.waited) << c.ticks;
    EXPECT_EQ(t.screen.speaker.played, (std::vector<Tone>{{1500, c.ticks}}));
    EXPECT_EQ(t.backend.bells, 0);  // only the attention tone rings the bell
  }
}

TEST(BeepTest, FollowsSoundOnAndToneFrequency) {
  struct Case {
    int16_t frequency;
    bool soundOn;
    double hz;  // 0: silent
  };
  const Case cases[] = {
      {440, true, 440}, {0, true, 1000}, {-5, true, 1000}, {6999, true, 6999}, {7000, true, 0},
      {32767, true, 0}, {440, false, 0}, {0, false, 0},    {-5, false, 0},     {7000, false, 0},
  };
  for (const Case& c : cases) {
    testing::TestContext t;
    t.ctx.install.SoundOn = c.soundOn;
    SetToneFrequency(t.ctx, c.frequency);
    const uint32_t start = t.clock.Ticks();
    Beep(t.ctx);
    EXPECT_EQ(t.ctx.err.SiteCode, 5);
    if (c.hz == 0) {
      EXPECT_TRUE(t.screen.speaker.played.empty()) << c.frequency << " " << c.soundOn;
      EXPECT_EQ(t.backend.bells, 0);
      EXPECT_EQ(t.clock.Ticks(), start);
    } else {
      EXPECT_EQ(t.screen.speaker.played, (std::vector<Tone>{{c.hz, 0.5}})) << c.frequency;
      EXPECT_EQ(t.backend.bells, 1);
      EXPECT_EQ(t.clock.Ticks() - start, 1u);
    }
  }
}

}  // namespace
}  // namespace lorvant
