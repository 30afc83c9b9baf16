/*
 * Checks the conversion of date texts to day numbers and two results tied to it: the distance in
 * days and the century chosen for a two-digit year. A table of known dates comes first, then a
 * walk day by day against the chrono calendar. The later tests cover the edges: years below 1583,
 * years of five digits and more, and dates about fifty years from today. The tests share no state,
 * so their order does not matter.
 */
#include "calendar/date.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "support/plain_dates.h"
#include "system/program_end.h"

namespace lorvant {
namespace {

using testing::DateDiffDays;

// The odd rows pin how loose the reading is: a month that is not a number counts as 0, so
// "xx-15-2000" gives the same day as "00-15-2000", December 15 of 1999, and the separators are not
// looked at.
TEST(Date2JulianTest, GivesTheDayNumbersOfKnownDates) {
  struct Case {
    const char* date;
    int64_t day;
  } cases[] = {
      {"01-01-2000", 2451545},
      {"12-31-1999", 2451544},
      {"01-01-1970", 2440588},
      {"01-15-1583", 2299253},
      {"02-28-1583", 2299297},
      {"12-22-2026", 2461397},
      // Month and day are not checked: they count on into the next month or back.
      {"01-32-1996", 2450115},
      {"02-01-1996", 2450115},
      {"03-00-2000", 2451604},
      {"02-29-2000", 2451604},
      {"00-15-2000", 2451528},
      {"12-15-1999", 2451528},
      {"xx-15-2000", 2451528},
      {" 1-01-2000", 2451545},
      {"01/01/2000", 2451545},
  };
  for (const auto& c : cases) EXPECT_EQ(c.day, Date2Julian(c.date)) << c.date;
}

TEST(Date2JulianTest, ConsecutiveDaysDifferByOneAcrossCenturiesAndLeapYears) {
  using namespace std::chrono;
  // The chrono count starts at 01-01-1970, whose Julian day number is 2440588, so adding this
  // turns one count into the other.
  constexpr int64_t kUnixEpochDay = 2440588;
  for (sys_days day = sys_days(year(1583) / 3 / 1); day < sys_days(year(2501) / 1 / 1);
       day += days(1)) {
    year_month_day ymd(day);
    char text[16];
    std::snprintf(text, sizeof text, "%02u-%02u-%04d", static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()), static_cast<int>(ymd.year()));
    // ASSERT stops at the first wrong day; one slip would otherwise fail for each later day up to
    // the end of 2500.
    ASSERT_EQ(kUnixEpochDay + day.time_since_epoch().count(), Date2Julian(text)) << text;
  }
}

// 1900 and 2100 have no February 29 while 2000 and 2400 do, hence 1 day against 2 from February 28
// to March 1.
TEST(DateDiffDaysTest, IsTheDistanceEitherWay) {
  struct Case {
    const char *first, *second;
    int64_t days;
  } cases[] = {
      {"03-01-2000", "02-28-2000", 2}, {"03-01-1900", "02-28-1900", 1},
      {"03-01-1996", "02-28-1996", 2}, {"01-10-1996", "01-01-1996", 9},
      {"01-01-1996", "01-10-1996", 9}, {"07-04-2026", "07-04-2026", 0},
      {"03-01-2100", "02-28-2100", 1}, {"03-01-2400", "02-28-2400", 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.days, DateDiffDays(c.first, c.second)) << c.first << " " << c.second;
  }
}

TEST(Date2JulianTest, AYearBelow1583CannotBeConverted) {
  for (const char* date :
       {"12-31-1582", "03-15-96", "01-01-", "01-01-abcd", "01-01--2000", "01-01"}) {
    try {
      Date2Julian(date);
      ADD_FAILURE() << date << " converted";
    } catch (const YearBeforeCalendar& stop) {
      // The exception must carry the text exactly as it was passed in.
      EXPECT_EQ(date, stop.date);
    }
  }
  EXPECT_THROW(DateDiffDays("12-22-2026", "12-22-26"), YearBeforeCalendar);
}

TEST(Date2JulianTest, FiveAndSixDigitYearsAreFarAwayDates) {
  // 500 cycles of 400 years, 146097 days each.
  EXPECT_EQ(500 * 146097, DateDiffDays("12-22-202026", "12-22-2026"));
  EXPECT_EQ(DateYear("12-22-202026"), 202026);
  // 30741 years of 365.2425 days are about 11.2 million days. A year wrapped to 16 bits would turn
  // 32768 negative, which the next check would show.
  EXPECT_GT(DateDiffDays("12-22-2026", "12-22-32767"), 11'000'000);
  EXPECT_GT(DateDiffDays("12-22-2026", "12-22-32768"), DateDiffDays("12-22-2026", "12-22-32767"));
  // However many digits: no overflow, still far away, still symmetric.
  std::string huge = "01-01-" + std::string(400, '9');
  EXPECT_GT(Date2Julian(huge), Date2Julian("01-01-999999"));
  EXPECT_EQ(DateDiffDays(huge, "12-22-2026"), DateDiffDays("12-22-2026", huge));
}

// From 12-22-2026, 12-22-1976 is 18262 days back and 12-22-2076 is 18263 ahead, so 1976 wins; one
// day earlier in December the two counts swap.
TEST(NearestCenturyYearTest, ATwoDigitYearIsTheOneNearestToToday) {
  struct Case {
    const char* date;
    const char* today;
    int64_t year;
  } cases[] = {
      // A board running since the 1990s.
      {"09-06-93", "12-22-2026", 1993},
      {"12-21-26", "12-22-2026", 2026},
      {"01-01-77", "12-22-2026", 1977},
      // Fifty years either way: whichever is nearer by days, and of two equally near the
      // earlier.
      {"12-22-76", "12-22-2026", 1976},
      {"12-21-76", "12-22-2026", 2076},
      {"03-01-00", "03-01-2050", 2000},
      {"01-01-00", "01-01-2050", 2100},
      // Into 2000.
      {"12-31-99", "12-31-1999", 1999},
      {"01-01-00", "12-31-1999", 2000},
      {"12-31-99", "01-02-2000", 1999},
      {"01-01-00", "01-02-2000", 2000},
      {"06-15-50", "01-02-2000", 1950},
      {"01-01-49", "01-02-2000", 2049},
      // Into 2100.
      {"09-06-93", "12-31-2099", 2093},
      {"01-01-00", "12-31-2099", 2100},
      {"12-31-99", "01-02-2100", 2099},
      {"01-01-00", "01-02-2100", 2100},
      // Never a year the calendar cannot read while another is possible.
      {"01-01-50", "06-01-1600", 1650},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.year, NearestCenturyYear(c.date, c.today)) << c.date << " on " << c.today;
  }
}

}  // namespace
}  // namespace lorvant
