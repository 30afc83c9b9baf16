#include "scan/download_judge.h"

#include <gtest/gtest.h>

#include "calendar/date.h"
#include "support/board_fixture.h"

namespace lorvant {
namespace {

using testing::ShiftDate;

constexpr const char* kToday = "12-22-2026";

TEST(DownloadDateTest, NineteenHundredsBefore1980AreTheNextCentury) {
  struct Case {
    const char* field;
    const char* date;
  } cases[] = {
      {"12-22-1926", "12-22-2026"}, {"01-01-1900", "01-01-2000"}, {"06-30-1979", "06-30-2079"},
      {"06-30-1980", "06-30-1980"}, {"06-30-1999", "06-30-1999"}, {"06-30-1899", "06-30-1899"},
      {"12-22-2026", "12-22-2026"}, {"12-22-26", "12-22-26"},     {"", ""},
  };
  std::string scratch;
  for (const auto& c : cases) EXPECT_EQ(c.date, DownloadDate(c.field, scratch)) << c.field;
}

// Judges lines one after the other, as the scan does.
struct Judge {
  Judge(PurgeMode mode, int32_t days, std::string name) : judge({mode, days, std::move(name)}) {}
  DownloadJudge judge;
  bool operator()(std::string_view line, std::string_view today = kToday) {
    return judge(line, today);
  }
};

std::string Line(std::string_view date, std::string_view user = "JOHN DOE",
                 std::string_view file = "SHOWFR11.ZIP") {
  return testing::DownloadLine(user, date, file);
}

TEST(JudgeDownloadLineTest, ByDaysKeepsTheBoundaryAndMeasuresFutureDatesByDistance) {
  Judge judge(PurgeMode::kByDays, 30, "");
  EXPECT_FALSE(judge(Line(kToday)));
  EXPECT_FALSE(judge(Line(ShiftDate(kToday, -30))));
  EXPECT_TRUE(judge(Line(ShiftDate(kToday, -31))));
  EXPECT_FALSE(judge(Line(ShiftDate(kToday, 30))));
  EXPECT_TRUE(judge(Line(ShiftDate(kToday, 31))));
  EXPECT_TRUE(judge(Line("01-01-2000")));
  // The board that writes 1926 for 2026: today's line stays.
  EXPECT_FALSE(judge(Line("12-22-1926")));
  EXPECT_TRUE(judge(Line("11-01-1926")));
}

// A date met before is not worked out again, but its age is always the one against today as
// it stands for the line: a new day between two lines, a mended 19xx year and dates that
// share a slot of what is known are all judged as if for the first time.
TEST(JudgeDownloadLineTest, ADateMetBeforeIsJudgedAgainstTodayAsItIsForEachLine) {
  Judge judge(PurgeMode::kByDays, 30, "");
  const std::string old = ShiftDate(kToday, -30);
  const std::string tomorrow = ShiftDate(kToday, 1);
  struct Step {
    std::string date, today;
    bool purged;
  } steps[] = {
      {old, kToday, false},           {old, kToday, false},         {old, tomorrow, true},
      {old, tomorrow, true},          {old, kToday, false},         {"11-22-1926", kToday, false},
      {"11-22-1926", tomorrow, true}, {"11-21-2026", kToday, true}, {"11-22-2026", kToday, false},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(step.purged, judge(Line(step.date), step.today)) << step.date << " on " << step.today;
  }
  // Every date of a year, twice over: the second time from what is known.
  for (int round = 0; round < 2; ++round) {
    for (int back = 0; back < 366; ++back) {
      const std::string date = ShiftDate(kToday, -back);
      EXPECT_EQ(back > 30, judge(Line(date))) << date << ", round " << round;
    }
  }
  // A date the calendar cannot read stops the scan each time, known dates around it or not.
  EXPECT_THROW(judge(Line("11-22-0026")), YearBeforeCalendar);
  EXPECT_THROW(judge(Line("11-22-0026")), YearBeforeCalendar);
}

TEST(JudgeDownloadLineTest, ByNameAndByFileCompareWholeFields) {
  Judge byName(PurgeMode::kByName, 0, "SYSOP");
  EXPECT_TRUE(byName(Line(kToday, "SYSOP")));
  EXPECT_TRUE(byName(Line(kToday, " sysop\t")));
  EXPECT_FALSE(byName(Line(kToday, "SYSOP2")));
  EXPECT_FALSE(byName(Line(kToday, "THE SYSOP")));

  Judge byFile(PurgeMode::kByFile, 0, "SHOWFR11.ZIP");
  EXPECT_TRUE(byFile(Line(kToday, "SYSOP", "showfr11.zip")));
  EXPECT_FALSE(byFile(Line(kToday, "SYSOP", "SHOWFR11.ZI")));
}

TEST(JudgeDownloadLineTest, ShortLinesUseWhatTheArrayHeldAndDoubledCommasShiftFields) {
  Judge byFile(PurgeMode::kByFile, 0, "OLD.ZIP");
  EXPECT_TRUE(byFile(Line(kToday, "JOHN", "OLD.ZIP")));
  // Three fields: the file is still the one of the line before.
  EXPECT_TRUE(byFile("D,MARY," + std::string(kToday)));
  // An empty line keeps every field, so it follows the fate of the line before it.
  EXPECT_TRUE(byFile(""));

  // a,b,,d,e: the date is taken from d.
  Judge byDays(PurgeMode::kByDays, 30, "");
  EXPECT_FALSE(byDays("D,JOHN,," + std::string(kToday) + ",X.ZIP"));
}

TEST(JudgeDownloadLineTest, ADateWithoutAFourDigitYearCannotBeJudgedInAnyMode) {
  for (PurgeMode mode : {PurgeMode::kByDays, PurgeMode::kByName, PurgeMode::kByFile}) {
    Judge judge(mode, 30, "SYSOP");
    EXPECT_THROW(judge(Line("12-22-26")), YearBeforeCalendar) << static_cast<int>(mode);
    Judge fresh(mode, 30, "SYSOP");
    EXPECT_THROW(fresh(""), YearBeforeCalendar)
        << "empty first line, mode " << static_cast<int>(mode);
  }
}

}  // namespace
}  // namespace lorvant
