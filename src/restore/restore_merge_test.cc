/*
 * Checks that a purge's archived entries merge back into a log at the right place, for download
 * lines as well as for call blocks. Small builders make the input, and Restore runs the whole
 * path: both sides are split, the units are merged, and the log's bytes past split.consumed are
 * appended, so the results can be compared as complete files. Other expectations look at the
 * split's counts or at the date keys alone.
 */
#include "restore/restore_merge.h"

#include <gtest/gtest.h>

#include <string>

namespace lorvant {
namespace {

constexpr const char* kToday = "12-21-2026";

// The date is the third field and the time the fourth. Another eol makes a line with a different
// line end, which must come back unchanged.
std::string Line(const std::string& user, const std::string& date, const std::string& time,
                 const std::string& eol = "\r\n") {
  return "D," + user + "," + date + "," + time + ",FILE.ZIP,Z,0,1" + eol;
}

// resize pads a short text with blanks and cuts a long one, so the result is 64 bytes either way.
std::string Record(const std::string& text) {
  std::string record = text;
  record.resize(62, ' ');
  return record + "\r\n";
}
std::string Separator() { return Record(std::string(62, '*')); }
// With closed false the separator is missing, so the block stays open like a call in progress.
std::string Call(const std::string& date, const std::string& time, const std::string& name,
                 bool closed = true) {
  return Record(date + " (" + time + ") (1) " + name + " (G) X") + Record("  Minutes Used: 1") +
         (closed ? Separator() : std::string());
}

// Only the units of the archive are used; its head and anything past its consumed bytes do not
// reach the result.
std::string Restore(const std::string& log, const std::string& archive, RestoreKind kind) {
  const RestoreSplit split = SplitLogForRestore(log, kind, kToday);
  std::string merged = MergeForRestore(split, SplitArchiveForRestore(archive, kind, kToday).units);
  return merged + log.substr(split.consumed);  // what the replacement carries over
}

TEST(RestoreMergeTest, DownloadLinesGoBackByDateAndTime) {
  const std::string a = Line("A", "01-02-2026", "10:00"), b = Line("B", "01-02-2026", "10:01"),
                    c = Line("C", "01-03-2026", "09:00"), d = Line("D", "12-20-1926", "08:00");
  // Were 1926 taken literally, d would follow b at once and stand before c; read as 2026 it comes
  // last.
  EXPECT_EQ(Restore(a + c, b + d, RestoreKind::kDownloadList), a + b + c + d);
  // A year of 1926 is 2026, as the purge reads it.
  EXPECT_EQ(Restore(a + d, c, RestoreKind::kDownloadList), a + c + d);
}

TEST(RestoreMergeTest, OfTheSameMinuteTheLogsLineComesFirst) {
  const std::string kept = Line("K", "01-02-2026", "10:00"),
                    gone = Line("G", "01-02-2026", "10:00");
  // As text, G sorts before K, so the order shown here comes from the side each line is on and not
  // from its bytes.
  EXPECT_EQ(Restore(kept, gone, RestoreKind::kDownloadList), kept + gone);
}

TEST(RestoreMergeTest, ALogOutOfOrderGetsAStableMergeAndKeepsItsOwnOrder) {
  const std::string late = Line("L", "05-01-2026", "10:00"),
                    early = Line("E", "01-01-2026", "10:00");
  // The merge compares the front entries: March is before May, so mid goes first. Then late and
  // early follow in log order, although early is of January.
  const std::string mid = Line("M", "03-01-2026", "10:00");
  // The archived line goes before the first log line later than it; the log's order stays.
  EXPECT_EQ(Restore(late + early, mid, RestoreKind::kDownloadList), mid + late + early);
}

TEST(RestoreMergeTest, AnEntryWithoutADateStaysBehindTheOneBeforeIt) {
  const std::string a = Line("A", "01-02-2026", "10:00"), c = Line("C", "01-04-2026", "10:00");
  // odd takes the key of b, 01-03, and so stays ahead of c, which is of 01-04.
  const std::string b = Line("B", "01-03-2026", "10:00"), odd = "no date here\r\n";
  EXPECT_EQ(Restore(a + c, b + odd, RestoreKind::kDownloadList), a + b + odd + c);
}

TEST(RestoreMergeTest, ALineStillBeingWrittenAndOtherLineEndsStayAsTheyAre) {
  const std::string a = Line("A", "01-02-2026", "10:00", "\n"),
                    c = Line("C", "01-04-2026", "10:00");
  const std::string b = Line("B", "01-03-2026", "10:00");
  const std::string partial = "D,NODE,12-21-2026,10:";
  const RestoreSplit split =
      SplitLogForRestore(a + c + partial, RestoreKind::kDownloadList, kToday);
  // The cut-off line is no unit and is not counted, so consumed ends right after c.
  EXPECT_EQ(split.consumed, (a + c).size());
  EXPECT_EQ(split.entries, 2u);
  EXPECT_EQ(Restore(a + c + partial, b, RestoreKind::kDownloadList), a + b + c + partial);
}

TEST(RestoreMergeTest, CallsGoBackByTheirFirstRecordAndTheArchivesSeparatorIsLeftOut) {
  const std::string one = Call("01-02-26", "10:00", "ANN LEE"),
                    two = Call("01-03-26", "09:00", "RAY COOK");
  const std::string three = Call("01-04-26", "11:30", "JOHN DOE");
  // Both sides start with a separator, but the result may hold only the log's.
  const std::string log = Separator() + one + three, archive = Separator() + two;
  EXPECT_EQ(Restore(log, archive, RestoreKind::kCallerLog), Separator() + one + two + three);
  const RestoreSplit split = SplitArchiveForRestore(archive, RestoreKind::kCallerLog, kToday);
  EXPECT_EQ(split.entries, 1u);
}

TEST(RestoreMergeTest, ACallInProgressStaysAtTheEndAndRecordsOutsideCallsComeBackInPlace) {
  const std::string one = Call("01-02-26", "10:00", "ANN LEE"),
                    two = Call("01-03-26", "09:00", "RAY COOK");
  const std::string open = Call("12-21-26", "09:59", "NODE TWO", false);
  // Neither dated nor a separator, this record takes the key of the call after it, here two.
  const std::string stray = Record("      Caller Number: 1,061,432");
  const std::string log = Separator() + one + open;
  const std::string archive = Separator() + stray + two;
  const RestoreSplit split = SplitLogForRestore(log, RestoreKind::kCallerLog, kToday);
  EXPECT_EQ(split.consumed, (Separator() + one).size());
  EXPECT_EQ(split.head, Separator());
  // The record outside any call goes back in front of the call it stood before.
  EXPECT_EQ(Restore(log, archive, RestoreKind::kCallerLog), Separator() + one + stray + two + open);
}

TEST(RestoreMergeTest, DateTimeKeysOrderAsTheCalendarDoes) {
  // Compared as text, the first date would be the larger one, so the key must put the year ahead
  // of month and day.
  EXPECT_LT(DateTimeKey("12-31-2025", "23:59"), DateTimeKey("01-01-2026", "00:00"));
  EXPECT_LT(DateTimeKey("01-01-2026", "09:59"), DateTimeKey("01-01-2026", "10:00:30"));
  EXPECT_EQ(DateTimeKey("1-1-2026", "10:00"), -1);
  EXPECT_EQ(DateTimeKey("01-01-2026", "1000"), -1);
}

}  // namespace
}  // namespace lorvant
