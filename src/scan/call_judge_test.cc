/*
 * Tests the caller-log rules from the bottom up: the text and kind of a record, the completion of
 * a cut one, the date and name read from its words, then the verdict on a call and the path of
 * records through blocks. Tables of cases drive much of it. The judging tests go through a small
 * wrapper that feeds CallJudge the way the scan does, while the tracker is tested apart from it,
 * with a letter standing for each record.
 */
#include "scan/call_judge.h"

#include <gtest/gtest.h>

#include "calendar/date.h"
#include "support/board_fixture.h"

namespace lorvant {
namespace {

using testing::CallerRecord;
using testing::ShiftDate;
using testing::ShortDate;

constexpr const char* kToday = "12-22-2026";

TEST(CallerRecordTest, KindsAreToldByTheTextAlone) {
  // The borderline cases: 61 stars fail on the last of the 62 bytes, two LF in place of CR LF
  // still leave a separator because the text is cut by position, and "09-06" is too short to have
  // a sixth character.
  struct Case {
    std::string record;
    RecordKind kind;
  } cases[] = {
      {testing::CallerSeparator(), RecordKind::kSeparator},
      {CallerRecord("09-06-93 (12:32) (3) RAY COOK (14400E) (G) JACKSON, TN"), RecordKind::kDated},
      {CallerRecord("  -  -"), RecordKind::kDated},
      {CallerRecord("      Minutes Used: 15"), RecordKind::kOther},
      {CallerRecord(std::string(61, '*')), RecordKind::kOther},
      {CallerRecord(std::string(61, '*') + "x"), RecordKind::kOther},  // its last byte
      {CallerRecord(""), RecordKind::kOther},
      {std::string(62, '*') + "\n\n", RecordKind::kSeparator},  // line end not looked at
      {"09-06-93 (12:32) RAY", RecordKind::kDated},             // a short last record
      {"09-06", RecordKind::kOther},
  };
  for (const auto& c : cases) {
    // RecordText has to come first: a separator is compared over exactly 62 bytes, so a record
    // with its line end still on would not match.
    EXPECT_EQ(c.kind, ClassifyRecord(RecordText(c.record))) << c.record;
  }
}

TEST(CallerRecordTest, TextIsSixtyTwoBytesOrAShortRecordWithoutItsLineEnd) {
  // The first record is cut by position; the three short ones give the same text whether they end
  // in CR LF, in LF alone or in nothing.
  EXPECT_EQ(std::string(62, 'x'), RecordText(std::string(62, 'x') + "\r\n"));
  EXPECT_EQ("09-06-93 RAY", RecordText("09-06-93 RAY\r\n"));
  EXPECT_EQ("09-06-93 RAY", RecordText("09-06-93 RAY\n"));
  EXPECT_EQ("09-06-93 RAY", RecordText("09-06-93 RAY"));
  EXPECT_EQ(std::string(62, '*') + "\r\n", SeparatorRecord());
}

TEST(CallerRecordTest, ARecordThatLostItsEndIsCompletedToSixtyFourBytes) {
  // The first case has 21 bytes and needs 41 blanks plus CR LF. At 62 bytes only the line end is
  // due, and after a CR only the LF. "09-06-93 RAY" with CR LF is short but whole, so nothing is
  // added.
  struct Case {
    std::string record;
    std::string completion;
  } cases[] = {
      {"      Minutes Used: 1", std::string(41, ' ') + "\r\n"},
      {"", std::string(62, ' ') + "\r\n"},
      {std::string(62, 'x'), "\r\n"},
      {std::string(62, 'x') + "\r", "\n"},
      {std::string(62, 'x') + "\r\n", ""},
      {"09-06-93 RAY\r\n", ""},
      {std::string(64, 'x'), ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.completion, RecordCompletion(c.record)) << c.record;
    // A record that counts as whole may be shorter than 64 bytes, so the sum is checked only where
    // something was added.
    if (!c.completion.empty()) {
      EXPECT_EQ(64u, c.record.size() + c.completion.size()) << c.record;
    }
  }
}

TEST(CallDateTest, TwoDigitYearsTakeTheNearestCenturyFourDigitYearsStand) {
  // Seen from 01-02-2100, "12-31-99" is two days back and so of 2099; seen from 12-31-2099,
  // "01-01-00" is a day ahead and so of 2100. The last two words fit neither accepted length and
  // simply get "20" before their final characters.
  struct Case {
    const char* word;
    const char* today;
    const char* date;
  } cases[] = {
      {"09-06-93", kToday, "09-06-1993"},       {"12-21-26", kToday, "12-21-2026"},
      {"09-06-93", "01-01-1999", "09-06-1993"}, {"12-31-99", "01-02-2100", "12-31-2099"},
      {"01-01-00", "12-31-2099", "01-01-2100"}, {"12-31-99", "01-02-2000", "12-31-1999"},
      {"12-21-2026", kToday, "12-21-2026"},     {"12-21-1996", kToday, "12-21-1996"},
      {"9-6-93", kToday, "9-6-2093"},           {"1", kToday, "201"},
  };
  // One scratch serves all the cases; each result is compared before the next call overwrites it.
  std::string scratch;
  for (const auto& c : cases) EXPECT_EQ(c.date, CallDate(c.word, c.today, scratch)) << c.word;
}

TEST(CallerNameTest, NameFollowsTheNodeWordOrTheTimeWhenThereIsNone) {
  // "()" holds no number, so it is no node word and becomes part of the name. "12:32" and "(1:32)"
  // are not times in the expected form, so the name is taken from words 4 and 5 as if a node word
  // stood there. Of JOHN Q PUBLIC only two words are used.
  struct Case {
    std::vector<std::string> words;
    const char* name;
  } cases[] = {
      {{"09-06-93", "(12:32)", "(3)", "RAY", "COOK", "(14400E)"}, "RAY COOK"},
      {{"09-06-93", "(12:32)", "RAY", "COOK", "(14400E)", "(G)"}, "RAY COOK"},
      {{"09-06-93", "(12:32)", "(12)", "RAY", "COOK", ""}, "RAY COOK"},
      {{"09-06-93", "(12:32)", "()", "RAY", "COOK", ""}, "() RAY"},
      {{"09-06-93", "12:32", "RAY", "COOK", "X", ""}, "COOK X"},
      {{"09-06-93", "(1:32)", "RAY", "COOK", "X", ""}, "COOK X"},
      {{"09-06-93", "(12:32)", "(3)", "JOHN", "Q", "PUBLIC"}, "JOHN Q"},
  };
  std::string name;
  for (const auto& c : cases) {
    std::string text;
    for (const std::string& word : c.words) text += word + " ";
    // CallerName reads elements 1 to 4, so these must be among the kept ones. A fresh object for
    // each case keeps words of the previous case out.
    KeptFields words(' ', kCallerWords, {0, 1, 2, 3, 4});
    words.Split(text);
    CallerName(words, name);
    EXPECT_EQ(c.name, name) << c.words[2];
  }
}

// Keeps one CallJudge over several calls, as a scan does, so what it remembers from earlier
// records is tested too.
struct Judge {
  Judge(PurgeMode mode, int32_t days, std::string name) : judge({mode, days, std::move(name)}) {}
  CallJudge judge;
  bool operator()(std::string_view text, std::string_view today = kToday) {
    return judge(RecordText(CallerRecord(text)), today);
  }
};

// A negative daysAgo dates the call after today; without node the name moves up to words 3 and 4.
std::string Logon(int daysAgo, std::string_view name = "RAY COOK", bool node = true) {
  return ShortDate(ShiftDate(kToday, -daysAgo)) + " (12:32) " + (node ? "(3) " : "") +
         std::string(name) + " (14400E) (G) JACKSON, TN";
}

TEST(JudgeCallRecordTest, ByDaysKeepsTheBoundaryAndFutureCallsByTheirDistance) {
  // The test is "greater than": 30 days stay and 31 go, counted the same way into the future. With
  // a four-digit year, 12-01-2026 is 21 days back and stays, while 11-01-2026 is 51 days back and
  // goes.
  Judge judge(PurgeMode::kByDays, 30, "");
  EXPECT_FALSE(judge(Logon(0)));
  EXPECT_FALSE(judge(Logon(30)));
  EXPECT_TRUE(judge(Logon(31)));
  EXPECT_FALSE(judge(Logon(-30)));
  EXPECT_TRUE(judge(Logon(-31)));
  EXPECT_FALSE(judge("12-01-2026 (12:32) (3) RAY COOK"));
  EXPECT_TRUE(judge("11-01-2026 (12:32) (3) RAY COOK"));

  Judge one(PurgeMode::kByDays, 1, "");
  EXPECT_FALSE(one(Logon(1)));
  EXPECT_FALSE(one(Logon(-1)));
  EXPECT_TRUE(one(Logon(2)));
}

TEST(JudgeCallRecordTest, ByDaysAcrossAChangeOfCenturyTheCallsOfTheLastDaysStay) {
  // Across the century "12-31-99" is two days old and "01-01-00" one day ahead, so both stay, but
  // "11-01-99" is 62 days old on 01-02-2100 and goes.
  struct Case {
    const char* record;
    const char* today;
    bool purged;
  } cases[] = {
      {"12-31-99 (23:58) (1) RAY COOK", "01-02-2000", false},
      {"12-31-99 (23:58) (1) RAY COOK", "01-02-2100", false},
      {"01-01-00 (00:02) (1) RAY COOK", "12-31-1999", false},
      {"01-01-00 (00:02) (1) RAY COOK", "12-31-2099", false},
      {"11-01-99 (23:58) (1) RAY COOK", "01-02-2100", true},
      // The board's manual's own call, of 1993.
      {"09-06-93 (12:32) (3) RAY COOK (14400E) (G) JACKSON, TN", kToday, true},
      {"09-06-93 (12:32) (3) RAY COOK (14400E) (G) JACKSON, TN", "09-20-1993", false},
  };
  // The judge is shared although today changes between cases. The last two have the same record,
  // purged in 2026 but only 14 days old on 09-20-1993, so an age found for one today must not be
  // used for another.
  Judge judge(PurgeMode::kByDays, 30, "");
  for (const auto& c : cases)
    EXPECT_EQ(c.purged, judge(c.record, c.today)) << c.record << " on " << c.today;
}

TEST(JudgeCallRecordTest, ByNameMatchesWordsFourAndFiveOrThreeAndFourWithoutANode) {
  // The calls are of today, so only the name can decide. It is joined from two words: a JR after
  // them is not seen, while COOKE is a different second word.
  Judge judge(PurgeMode::kByName, 0, "RAY COOK");
  EXPECT_TRUE(judge(Logon(0)));
  EXPECT_TRUE(judge(Logon(0, "ray cook")));
  EXPECT_TRUE(judge(Logon(0, "RAY COOK", false)));
  EXPECT_FALSE(judge(Logon(0, "RAY COOKE")));
  EXPECT_TRUE(judge(Logon(0, "RAY COOK JR")));

  // The words are joined by one blank, so a criterion with two blanks cannot match.
  Judge twoBlanks(PurgeMode::kByName, 0, "RAY  COOK");
  EXPECT_FALSE(twoBlanks(Logon(0)));
}

TEST(JudgeCallRecordTest, AnUnreadableYearCannotBeJudgedInEitherMode) {
  // "EF" is not a number, so the date becomes "AB-CD-20EF", which the calendar refuses. By name it
  // throws too, since the age is worked out before the mode is chosen.
  for (PurgeMode mode : {PurgeMode::kByDays, PurgeMode::kByName}) {
    Judge judge(mode, 30, "RAY COOK");
    EXPECT_THROW(judge("AB-CD-EF (12:32) (3) RAY COOK"), YearBeforeCalendar)
        << static_cast<int>(mode);
  }
}

TEST(CallBlockTrackerTest, BlocksRunFromADatedRecordToTheNextSeparator) {
  using Fate = CallBlockTracker::Fate;
  // Records: D dated, O other, S separator; a lower-case d is a dated record that the
  // judge purges. Fates: '-' dropped, 'k' kept, 'p' purged, 'x' outside a block.
  struct Case {
    // In "DOdOS" the second dated record falls inside an open block: it starts nothing, is not
    // judged and shares the first one's fate. A separator that closes a block goes with it, while
    // one outside a block is dropped.
    const char* records;
    const char* fates;
    bool openAtTheEnd;  // the log leaves its last block open
    int judged;         // only the first record of a block is judged
  } cases[] = {
      {"SDOOS", "-kkkk", false, 1},
      {"SdOOS", "-pppp", false, 1},
      {"OODOSOODS", "xxkkkxxkk", false, 2},
      {"DOO", "kkk", true, 1},
      {"dOO", "ppp", true, 1},
      {"DOdOS", "kkkkk", false, 1},
      {"dODOSDS", "pppppkk", false, 2},
      {"", "", false, 0},
      {"SSS", "---", false, 0},
      {"DSdSDS", "kkppkk", false, 3},
      {"DOSO", "kkkx", false, 1},
      {"D", "k", true, 1},
      {"DSOOD", "kkxxk", true, 2},
  };
  auto letter = [](Fate f) {
    return f == Fate::kDrop ? '-' : f == Fate::kKeep ? 'k' : f == Fate::kPurge ? 'p' : 'x';
  };
  for (const auto& c : cases) {
    CallBlockTracker tracker;
    std::string fates;
    int judged = 0;
    for (const char* r = c.records; *r; ++r) {
      const RecordKind kind = *r == 'S'   ? RecordKind::kSeparator
                              : *r == 'O' ? RecordKind::kOther
                                          : RecordKind::kDated;
      // The callback sees the letter of the current record and counts its calls, which shows that
      // the tracker asks only where a block starts.
      fates += letter(tracker.Next(kind, [&] {
        ++judged;
        return *r == 'd';
      }));
    }
    EXPECT_EQ(c.fates, fates) << c.records;
    // Checked after the last record: a block without its separator, as in "DOO", must still be
    // reported open.
    EXPECT_EQ(c.openAtTheEnd, tracker.inBlock()) << c.records;
    EXPECT_EQ(c.judged, judged) << c.records;
  }
}

}  // namespace
}  // namespace lorvant
