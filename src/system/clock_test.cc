#include "system/clock.h"

#include <gtest/gtest.h>

#include <ctime>
#include <regex>

namespace lorvant {
namespace {

TEST(SystemClockTest, DateAndTimeTextsAreLaidOutAsTheProgramReadsThem) {
  SystemClock clock;
  EXPECT_TRUE(std::regex_match(clock.DateText(), std::regex(R"((0[1-9]|1[0-2])-[0-3]\d-\d{4})")))
      << clock.DateText();
  EXPECT_TRUE(std::regex_match(clock.TimeText(), std::regex(R"([0-2]\d:[0-5]\d:[0-6]\d)")))
      << clock.TimeText();
}

TEST(SystemClockTest, TicksCountTheMonotonicClockAtTheBiosRate) {
  SystemClock clock;
  timespec before{}, after{};
  clock_gettime(CLOCK_MONOTONIC, &before);
  uint32_t ticks = clock.Ticks();
  clock_gettime(CLOCK_MONOTONIC, &after);
  auto at = [](const timespec& t) { return (t.tv_sec + t.tv_nsec / 1e9) * kTicksPerSecond; };
  EXPECT_GE(ticks, static_cast<uint32_t>(at(before)));
  EXPECT_LE(ticks, static_cast<uint32_t>(at(after)));
  EXPECT_GE(clock.Ticks(), ticks);
}

}  // namespace
}  // namespace lorvant
