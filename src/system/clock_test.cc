/*
 * Holds the system clock to the host's own time functions: the layout of its texts, the date
 * across repeated reads, and the tick rate.
 */
#include "system/clock.h"

#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <string>

namespace lorvant {
namespace {

TEST(SystemClockTest, DateAndTimeTextsAreLaidOutAsTheProgramReadsThem) {
  SystemClock clock;
  EXPECT_TRUE(std::regex_match(clock.DateText(), std::regex(R"((0[1-9]|1[0-2])-[0-3]\d-\d{4})")))
      << clock.DateText();
  // Seconds may reach 60, which a leap second gives.
  EXPECT_TRUE(std::regex_match(clock.TimeText(), std::regex(R"([0-2]\d:[0-5]\d:[0-6]\d)")))
      << clock.TimeText();
}

TEST(SystemClockTest, EveryDateReadIsTheLocalDateOfThatMoment) {
  auto localDate = [] {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%m-%d-%Y", &local);
    return std::string(text);
  };
  SystemClock clock;
  for (int i = 0; i < 3; ++i) {
    // Midnight may pass between two reads, so the date is bracketed and either neighbour is
    // accepted. One clock serves all three rounds, so reads within the same second return the text
    // it kept.
    const std::string before = localDate();
    const std::string read = clock.DateText();
    const std::string after = localDate();
    EXPECT_TRUE(read == before || read == after) << read;
  }
}

TEST(SystemClockTest, TicksCountTheMonotonicClockAtTheBiosRate) {
  SystemClock clock;
  timespec before{}, after{};
  clock_gettime(CLOCK_MONOTONIC, &before);
  uint32_t ticks = clock.Ticks();
  clock_gettime(CLOCK_MONOTONIC, &after);
  auto at = [](const timespec& t) { return (t.tv_sec + t.tv_nsec / 1e9) * kTicksPerSecond; };
  // Ticks() cuts off the fraction, and so do the bounds, so the count must lie between them even
  // when all three fall in one tick.
  EXPECT_GE(ticks, static_cast<uint32_t>(at(before)));
  EXPECT_LE(ticks, static_cast<uint32_t>(at(after)));
  EXPECT_GE(clock.Ticks(), ticks);
}

}  // namespace
}  // namespace lorvant
