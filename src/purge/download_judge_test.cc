/*
 * Pins down which years are mended, where the age limit falls, how names are compared and what
 * incomplete lines do. The judge tests feed whole text lines through one wrapper, so fields left
 * by an earlier line can decide a later one.
 */
#include "purge/download_judge.h"

#include <gtest/gtest.h>

#include "calendar/date.h"
#include "support/board_fixture.h"

namespace lorvant {
namespace {

using testing::ShiftDate;

// A fixed day instead of the clock, so that the ages below come out the same on every run.
constexpr const char* kToday = "12-22-2026";

TEST(DownloadDateTest, NineteenHundredsBefore1980AreTheNextCentury) {
  // Both ends of the mended range are here, 1900 and 1979, with their unmended neighbours 1899 and
  // 1980; a two-digit year and an empty field come back as they are.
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
  Judge(int mode, int32_t days, std::string name) : judge({mode, days, std::move(name)}) {}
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
  Judge judge(kPurgeByDays, 30, "");
  EXPECT_FALSE(judge(Line(kToday)));
  // Exactly 30 days old is not more than 30, so the line stays; 31 is the first age that goes.
  EXPECT_FALSE(judge(Line(ShiftDate(kToday, -30))));
  EXPECT_TRUE(judge(Line(ShiftDate(kToday, -31))));
  // A future date counts by its distance without a sign: 30 days ahead stays, 31 ahead goes.
  EXPECT_FALSE(judge(Line(ShiftDate(kToday, 30))));
  EXPECT_TRUE(judge(Line(ShiftDate(kToday, 31))));
  EXPECT_TRUE(judge(Line("01-01-2000")));
  // The board that writes 1926 for 2026: today's line stays.
  EXPECT_FALSE(judge(Line("12-22-1926")));
  // Read as 11-01-2026, which is 51 days before today and so past the limit of 30.
  EXPECT_TRUE(judge(Line("11-01-1926")));
}

TEST(JudgeDownloadLineTest, ByNameAndByFileCompareWholeFields) {
  Judge byName(kPurgeByName, 0, "SYSOP");
  EXPECT_TRUE(byName(Line(kToday, "SYSOP")));
  EXPECT_TRUE(byName(Line(kToday, " sysop\t")));
  EXPECT_FALSE(byName(Line(kToday, "SYSOP2")));
  EXPECT_FALSE(byName(Line(kToday, "THE SYSOP")));

  Judge byFile(kPurgeByFile, 0, "SHOWFR11.ZIP");
  EXPECT_TRUE(byFile(Line(kToday, "SYSOP", "showfr11.zip")));
  EXPECT_FALSE(byFile(Line(kToday, "SYSOP", "SHOWFR11.ZI")));
}

TEST(JudgeDownloadLineTest, ShortLinesUseWhatTheArrayHeldAndDoubledCommasShiftFields) {
  Judge byFile(kPurgeByFile, 0, "OLD.ZIP");
  // This full line has to come first: it supplies the file name that the two shorter lines after
  // it are matched by.
  EXPECT_TRUE(byFile(Line(kToday, "JOHN", "OLD.ZIP")));
  // Three fields: the file is still the one of the line before.
  EXPECT_TRUE(byFile("D,MARY," + std::string(kToday)));
  // An empty line keeps every field, so it follows the fate of the line before it.
  EXPECT_TRUE(byFile(""));

  // a,b,,d,e: the date is taken from d.
  Judge byDays(kPurgeByDays, 30, "");
  EXPECT_FALSE(byDays("D,JOHN,," + std::string(kToday) + ",X.ZIP"));
}

TEST(JudgeDownloadLineTest, ADateWithoutAFourDigitYearCannotBeJudgedInAnyMode) {
  // The user on the line is not SYSOP, yet the name mode throws too, because the age is worked out
  // before the mode is looked at.
  for (int mode : {kPurgeByDays, kPurgeByName, kPurgeByFile}) {
    Judge judge(mode, 30, "SYSOP");
    EXPECT_THROW(judge(Line("12-22-26")), YearBeforeCalendar) << mode;
    // A new judge, since the first one already holds the fields of a line and an empty line would
    // reuse them.
    Judge fresh(mode, 30, "SYSOP");
    EXPECT_THROW(fresh(""), YearBeforeCalendar) << "empty first line, mode " << mode;
  }
}

}  // namespace
}  // namespace lorvant
