/*
 * Measures waits and tones on clocks that move only when advanced or idled, so a cost is an exact
 * number of ticks. Sound and Beep both rest on WaitTicks, which shows the screen and then counts
 * changes in the low 16 bits of the counter. Tones are read from the speaker's list and bells from
 * the backend's count.
 */
#include "screen/ticks.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/test_context.h"

namespace lorvant {
namespace {

using testing::TestContext;

TEST(WaitTicksTest, ZeroReturnsAtOnceWithoutTouchingTheScreen) {
  TestContext t;
  uint32_t start = t.clock.Ticks();
  WaitTicks(t.ctx, 0);
  EXPECT_EQ(start, t.clock.Ticks());
  EXPECT_EQ(0, t.backend.forcedShows);
}

TEST(WaitTicksTest, ShowsTheScreenThenWaitsForNChangesOfTheCounter) {
  TestContext t;
  uint32_t start = t.clock.Ticks();
  WaitTicks(t.ctx, 18);
  EXPECT_EQ(start + 18, t.clock.Ticks());
  EXPECT_EQ(1, t.backend.forcedShows);
  EXPECT_EQ(0, t.backend.shows);
}

TEST(WaitTicksTest, CountsChangesAcrossTheWrapOfTheLowWord) {
  TestContext t;
  t.clock.Advance(0xFFFE - t.clock.Ticks());
  // From 0xFFFE, five changes lead through 0xFFFF and 0x10000 to 0x10003. The low word drops to 0
  // on the way, which a test for inequality takes as one more change.
  WaitTicks(t.ctx, 5);
  EXPECT_EQ(0x10003u, t.clock.Ticks());
}

// A counter that jumps several ticks at a time: the wait counts changes, not ticks.
class JumpingClock : public FakeClock {
 public:
  uint32_t Ticks() override { return ticks_; }
  void Idle() override {
    ++idles;
    ticks_ += 7;
  }
  int idles = 0;

 private:
  uint32_t ticks_ = 5;
};

TEST(WaitTicksTest, CountsChangesOfTheCounterNotItsSteps) {
  TestContext t;
  JumpingClock clock;
  t.ctx.clock = &clock;
  // The counter goes 5, 12, 19, 26: three changes, though 21 ticks pass. A wait that measured the
  // distance would be done after one idle.
  WaitTicks(t.ctx, 3);
  EXPECT_EQ(3, clock.idles);
}

TEST(SoundTest, KeepsTheToneAndWaitsForItsDurationInWholeTicks) {
  struct Case {
    double ticks;
    uint32_t cost;
  };
  // A fraction is rounded up, 1.5 to 2. A tone of 0 ticks costs nothing but is still kept in the
  // list.
  const Case cases[] = {{0.5, 1}, {1, 1}, {1.5, 2}, {2, 2}, {3, 3}, {20, 20}, {0, 0}};
  for (const Case& c : cases) {
    TestContext t;
    uint32_t start = t.clock.Ticks();
    Sound(t.ctx, 800, c.ticks);
    EXPECT_EQ(start + c.cost, t.clock.Ticks()) << c.ticks << " ticks";
    EXPECT_EQ(std::vector<Tone>({{800, c.ticks}}), t.screen.speaker.played);
  }
}

void SetToneFrequency(ProgramContext& ctx, int16_t hz) {
  // The unsigned copy keeps the bit pattern for splitting into bytes: -5 is 0xFFFB, stored as FB,
  // then FF.
  auto bits = static_cast<uint16_t>(hz);
  ctx.install.OptionsRecord[25] = static_cast<uint8_t>(bits & 0xFF);
  ctx.install.OptionsRecord[26] = static_cast<uint8_t>(bits >> 8);
}

TEST(BeepTest, PlaysToneFrequencyOrTheDefaultOrNothing) {
  struct Case {
    bool soundOn;
    int16_t frequency;
    double hz;  // 0: silence
  };
  // 6999 is the highest frequency played and 7000 is already silent; zero and negative values fall
  // back to 1000 Hz.
  const Case cases[] = {
      {true, 440, 440}, {true, 1, 1},         {true, 6999, 6999}, {true, 0, 1000},
      {true, -5, 1000}, {true, -32768, 1000}, {true, 7000, 0},    {true, 32767, 0},
      {false, 440, 0},  {false, 0, 0},        {false, -5, 0},     {false, 7000, 0},
  };
  for (const Case& c : cases) {
    TestContext t;
    t.ctx.install.SoundOn = c.soundOn;
    SetToneFrequency(t.ctx, c.frequency);
    // Starting from another value shows that Beep sets 5 on the silent paths too.
    t.ctx.err.SiteCode = 66;
    uint32_t start = t.clock.Ticks();
    Beep(t.ctx);
    std::string name = std::to_string(c.frequency) + (c.soundOn ? " on" : " off");
    EXPECT_EQ(5, t.ctx.err.SiteCode) << name;
    if (c.hz == 0) {
      EXPECT_TRUE(t.screen.speaker.played.empty()) << name;
      EXPECT_EQ(0, t.backend.bells) << name;
      EXPECT_EQ(start, t.clock.Ticks()) << name;
    } else {
      EXPECT_EQ(std::vector<Tone>({{c.hz, 0.5}}), t.screen.speaker.played) << name;
      EXPECT_EQ(1, t.backend.bells) << name;
      EXPECT_EQ(start + 1, t.clock.Ticks()) << name;
    }
  }
}

TEST(BeepTest, ReadsTheFrequencyLittleEndianFromOffset25) {
  TestContext t;
  t.ctx.install.SoundOn = true;
  // The FF neighbours expose a wrong offset or byte order: 0xB8FF, 0xFF01 and 0xB801 are all
  // negative as signed 16-bit values and would play 1000 Hz.
  t.ctx.install.OptionsRecord[24] = 0xFF;
  t.ctx.install.OptionsRecord[25] = 0xB8;  // 440 = 0x01B8
  t.ctx.install.OptionsRecord[26] = 0x01;
  t.ctx.install.OptionsRecord[27] = 0xFF;
  Beep(t.ctx);
  EXPECT_EQ(std::vector<Tone>({{440, 0.5}}), t.screen.speaker.played);
}

}  // namespace
}  // namespace lorvant
