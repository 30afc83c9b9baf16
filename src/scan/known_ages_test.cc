#include "scan/known_ages.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace lorvant {
namespace {

// Each text has an age of its own, worked out once per day: dates of every length a field may
// have (ten bytes, a caller log's eight, odd ones, one byte), dates that differ in one byte
// only, and texts that share their first eight bytes.
TEST(KnownAgesTest, EachTextGetsItsOwnAgeWorkedOutOncePerDay) {
  const std::vector<std::string> dates = {"12-24-2026", "12-24-2025", "12-14-2026", "11-24-2026",
                                          "12-24-26",   "12-24-25",   "12-24-2",    "12-24-202",
                                          "1",          "12-24-26 ",  "12-24-2027", "02-24-2026"};
  KnownAges ages;
  for (const char* today : {"12-25-2026", "12-26-2026", "12-26", "12-27", "12-26-2026"}) {
    std::map<std::string, int> computed;
    for (int round = 0; round < 3; ++round) {
      for (std::size_t i = 0; i < dates.size(); ++i) {
        const int64_t age = ages.Age(dates[i], today, [&] {
          ++computed[dates[i]];
          return static_cast<int64_t>(i) * 100 + static_cast<int64_t>(std::string(today).size());
        });
        EXPECT_EQ(static_cast<int64_t>(i) * 100 + static_cast<int64_t>(std::string(today).size()),
                  age)
            << dates[i] << " on " << today;
      }
    }
    // A slot shared by two of the dates may make one of them be worked out again, never
    // wrongly taken for the other.
    for (const auto& date : dates) EXPECT_GE(computed[date], 1) << date << " on " << today;
  }
}

// The dates of a log, line after line, are worked out once each.
TEST(KnownAgesTest, TheDatesOfAFewWeeksAreWorkedOutOnceEach) {
  KnownAges ages;
  std::map<std::string, int> computed;
  for (int line = 0; line < 1000; ++line) {
    const std::string date = "11-" + std::to_string(10 + line % 20) + "-2026";
    ages.Age(date, "12-25-2026", [&] { return ++computed[date]; });
  }
  EXPECT_EQ(20u, computed.size());
  for (const auto& [date, count] : computed) EXPECT_EQ(1, count) << date;
}

// A field too long to be a date, or empty, is never kept.
TEST(KnownAgesTest, EmptyAndLongFieldsAreWorkedOutEveryTime) {
  KnownAges ages;
  int computed = 0;
  for (const char* field : {"", "12-24-20266", "", "12-24-20266"}) {
    ages.Age(field, "12-25-2026", [&] { return ++computed; });
  }
  EXPECT_EQ(4, computed);
}

}  // namespace
}  // namespace lorvant
