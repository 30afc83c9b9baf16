// Whole Download.txt purges on a board tree: the rewritten log, the archive, the side files,
// the totals on the screen and the exit code.
#include "scan/download_purge.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "app/dispatch.h"
#include "commit/output.h"
#include "screen/screen.h"
#include "support/board_fixture.h"
#include "support/other_process.h"
#include "support/test_context.h"
#include "system/exit_codes.h"

namespace lorvant {
namespace {

using testing::BoardFixture;
using testing::DownloadLine;
using testing::GridShows;
using testing::JoinLines;
using testing::ShiftDate;

// Runs PurgeDownloadList on a board tree written for each test and checks what it leaves behind. A
// test writes a log, hands an argument to Purge, and then reads back the log, the zip archive, the
// screen grid and LORVANT.ERR. Log dates are mostly counted from kToday, so a line's age does not
// depend on the day the tests run. Where something has to happen in the middle of a scan, a test
// puts its own FakeClock into the context before the purge and counts the calls of DateText, one
// for each line judged.
constexpr const char* kToday = "12-22-2026";
constexpr const char* kLog = BoardFixture::kDownloadTxt;
// The name carries the month and day of kToday (12-22 gives 1222), so the two constants have to
// change together.
constexpr const char* kArchive = "C:\\LOR\\1222TXT.001";

struct PurgeRun {
  std::optional<int> exitCode;           // the run came to
  std::optional<EngineOutcome> outcome;  // the engine stopped early
  std::string message;
};

class DownloadPurgeTest : public ::testing::Test {
 protected:
  DownloadPurgeTest() {
    // The standard files are written here, so a test that needs another PCBoard.dat or
    // installation overwrites them in its body, before it calls Purge.
    board_.WriteStandardBoard();
    board_.Configure(tc_.ctx);
    tc_.clock.SetDate(kToday);
  }

  PurgeRun Purge(std::string_view argument) {
    PurgeRun run;
    run.exitCode = testing::ExitCodeOf(
        [&] {
          const EngineResult result =
              PurgeDownloadList(tc_.ctx, argument, MatchCommand(argument)->mode);
          run.outcome = result.stop;
          return result.exitCode;
        },
        &run.message);
    return run;
  }

  std::string Log() { return board_.Read(kLog); }
  // Maps each entry's name to its bytes. Comparing the whole map also proves that there is no
  // second entry; indexing it with ["DOWNLOAD.OLD"] does not, and gives an empty string if the
  // entry is missing.
  std::map<std::string, std::string> Archive(const char* name = kArchive) {
    return testing::ZipEntries(board_.Host(name));
  }
  bool Shows(std::string_view text) { return GridShows(tc_.grid(), text); }
  // The callers pass purged and kept counts that add up to scanned: a line in progress or an
  // undatable one is counted as kept.
  void ExpectTotals(int scanned, int purged, int kept) {
    EXPECT_TRUE(Shows("Total Lines Scanned :" + std::to_string(scanned)));
    EXPECT_TRUE(Shows("Total Lines Purged  :" + std::to_string(purged)));
    EXPECT_TRUE(Shows("Total Lines NOT Purged :" + std::to_string(kept)));
  }
  // The last n lines of the board's LORVANT.ERR (or of the one in the root, before the node
  // record is read), without their CR LF; blank lines where the log is shorter.
  std::vector<std::string> ErrorLogTail(std::size_t n, const char* log = "C:\\PCB\\LORVANT.ERR") {
    std::vector<std::string> lines;
    std::string text = board_.Exists(log) ? board_.Read(log) : "";
    // A final CR LF adds no blank line, because at then equals the size and the loop ends. A last
    // line without CR LF is taken whole, and at moves past the end.
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = text.find("\r\n", at);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(at, end - at));
      at = end + 2;
    }
    if (lines.size() > n) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(n));
    // Padding goes behind the lines found, so a missing or short log gives blank strings and an
    // index below n stays valid.
    lines.resize(n);
    return lines;
  }
  // These are the two working names beside the log. DOWNLOAD.OLD is also the name of the entry in
  // the archive, where it is expected.
  void ExpectNoSideFiles() {
    EXPECT_FALSE(board_.Exists("C:\\PCB\\MAIN\\DOWNLOAD.NEW"));
    EXPECT_FALSE(board_.Exists("C:\\PCB\\MAIN\\DOWNLOAD.OLD"));
  }

  BoardFixture board_;
  testing::TestContext tc_;
};

// A negative daysAgo gives a date in the future: Dated(30) is 11-22-2026 and Dated(-30) is
// 01-21-2027.
std::string Dated(int daysAgo, std::string_view user = "JOHN DOE") {
  return DownloadLine(user, ShiftDate(kToday, -daysAgo), "SHOWFR11.ZIP");
}

TEST_F(DownloadPurgeTest, ByDaysKeepsTheBoundaryPurgesOneDayMoreAndFutureDatesByDistance) {
  // With a limit of 30, a distance of 30 days stays and 31 goes, in either direction. The line of
  // 1926 is expected to stay although it is a century old, so a plain count of days over full
  // years would fail here.
  const std::vector<std::string> kept = {Dated(0), Dated(30), Dated(-30),
                                         DownloadLine("RAY", "12-20-1926", "OLDBOARD.ZIP")};
  const std::vector<std::string> purged = {Dated(31), Dated(-31), Dated(400)};
  // Kept and purged lines alternate, so the comparisons below also check that both outputs hold
  // their lines in log order.
  board_.Write(kLog,
               JoinLines({kept[0], purged[0], kept[1], purged[1], kept[2], purged[2], kept[3]}));

  PurgeRun run = Purge("TEXTDAYS:30");
  EXPECT_EQ(10, run.exitCode);
  EXPECT_EQ(JoinLines(kept), Log());
  EXPECT_EQ((std::map<std::string, std::string>{{"DOWNLOAD.OLD", JoinLines(purged)}}), Archive());
  ExpectNoSideFiles();
  ExpectTotals(7, 3, 4);
  EXPECT_TRUE(Shows(" Purge By Number Of Days "));
}

TEST_F(DownloadPurgeTest, ByNameMatchesTheWholeFoldedTrimmedName) {
  // SYSOP2 begins with the name and THE SYSOP ends with it, so a prefix or substring match would
  // purge too much. The blank and the tab in padded have to be trimmed for it to match.
  const std::string sysop = Dated(0, "SYSOP"), lower = Dated(1, "sysop"),
                    padded = Dated(2, " SYSOP\t"), sysop2 = Dated(3, "SYSOP2"),
                    other = Dated(4, "THE SYSOP");
  board_.Write(kLog, JoinLines({sysop, sysop2, lower, other, padded}));

  // The dispatcher hands the argument over upper-cased.
  PurgeRun run = Purge("TEXTNAME:  SYSOP ");
  EXPECT_EQ(10, run.exitCode);
  EXPECT_EQ(JoinLines({sysop2, other}), Log());
  EXPECT_EQ(JoinLines({sysop, lower, padded}), Archive()["DOWNLOAD.OLD"]);
  ExpectTotals(5, 3, 2);
  EXPECT_TRUE(Shows(" Purge By User Name "));
}

TEST_F(DownloadPurgeTest, ByFileNameAndLinesWrittenWithLfAloneComeOutWithCrLf) {
  // b differs from the argument only in case and goes. c merely begins with the name and stays.
  const std::string a = DownloadLine("JOHN", kToday, "DOOM19S.ZIP"),
                    b = DownloadLine("MARY", kToday, "doom19s.zip"),
                    c = DownloadLine("MARY", kToday, "DOOM19S.ZIP.BAK");
  board_.Write(kLog, JoinLines({a, b, c}, "\n"));

  PurgeRun run = Purge("TEXTFILE:DOOM19S.ZIP");
  EXPECT_EQ(10, run.exitCode);
  EXPECT_EQ(JoinLines({c}), Log());
  EXPECT_EQ(JoinLines({a, b}), Archive()["DOWNLOAD.OLD"]);
  ExpectTotals(3, 2, 1);
  EXPECT_TRUE(Shows(" Purge By File Name "));
}

TEST_F(DownloadPurgeTest, EveryEntryIsShownInTheScrollingProgressPanelInItsColour) {
  // Lines 1 to 8, every second one old enough to go.
  std::vector<std::string> lines;
  // Even numbers are 0, 2, 4 and 6 days old and stay; odd ones are 41, 43, 45 and 47 days old and
  // go. The number in the user name tells the rows apart.
  for (int i = 0; i < 8; ++i)
    lines.push_back(Dated(i % 2 ? 40 + i : i, "USER" + std::to_string(i)));
  board_.Write(kLog, JoinLines(lines));
  // The panel is closed before the totals: look at the grid when the last line is judged.
  struct Watch : FakeClock {
    Grid* grid = nullptr;
    int calls = 0;
    Grid seen;
    std::string DateText() override {
      // The eighth call comes while the last line is being judged, before that line is shown, so
      // the copy holds the panel with seven lines written to it. One more DateText call ahead of
      // the scan would move the snapshot a line earlier.
      if (++calls == 8) seen = *grid;
      return kToday;
    }
  } watch;
  // DateText dereferences this pointer on the eighth call, so it has to be set before the purge
  // starts.
  watch.grid = &tc_.grid();
  tc_.ctx.clock = &watch;
  Purge("TEXTDAYS:30");
  const Grid& seen = watch.seen;
  EXPECT_NE(std::string::npos, seen.RowText(9).find(" Purge By Number Of Days "));
  EXPECT_NE(std::string::npos, seen.RowText(16).find(kPanelNotice));
  // Seven lines shown in six rows: the first has scrolled away.
  for (int row = 10; row <= 15; ++row) {
    // Row 10 shows lines[1], a purged one, and row 15 shows lines[6], a kept one; lines[0] is
    // gone.
    const int n = row - 9;
    const std::string shown = (n % 2 ? " Purge > " : " Keep > ") + lines[n];
    EXPECT_EQ(shown, seen.RowText(row).substr(4, shown.size())) << row;
    EXPECT_EQ(MakeAttr(n % 2 ? 14 : 11, 0), seen.At(row, 6).attr) << row;
  }
}

// Today's date is read for every line: lines of the same date judged on both sides of
// midnight go by the date each was judged on.
TEST_F(DownloadPurgeTest, ANewDayBetweenTwoLinesIsSeen) {
  const std::vector<std::string> lines = {Dated(30, "A"), Dated(30, "B"), Dated(30, "C")};
  board_.Write(kLog, JoinLines(lines));
  // The first two lines are judged on 12-22, when they are 30 days old and stay. The third is
  // judged on 12-23, when the same date is 31 days old, and goes.
  struct Midnight : FakeClock {
    int calls = 0;
    std::string DateText() override { return ++calls <= 2 ? kToday : ShiftDate(kToday, 1); }
  } clock;
  tc_.ctx.clock = &clock;
  EXPECT_EQ(10, Purge("TEXTDAYS:30").exitCode);
  EXPECT_EQ(JoinLines({lines[0], lines[1]}), Log());
  ExpectTotals(3, 1, 2);  // the archive is named by the new day
}

TEST_F(DownloadPurgeTest, AnEmptyLogGivesZeroTotalsAndStaysAsItWas) {
  // The log exists with no bytes. That counts as a finished purge with exit code 10, unlike a
  // missing log, which makes the engine return kBoardFileMissing.
  board_.Write(kLog, "");
  PurgeRun run = Purge("TEXTDAYS:30");
  EXPECT_EQ(10, run.exitCode);
  EXPECT_EQ("", Log());
  EXPECT_FALSE(board_.Exists(kArchive));
  ExpectNoSideFiles();
  ExpectTotals(0, 0, 0);
}

TEST_F(DownloadPurgeTest, PurgingEveryLineLeavesAnEmptyLog) {
  const std::vector<std::string> lines = {Dated(100), Dated(200)};
  board_.Write(kLog, JoinLines(lines));
  EXPECT_EQ(10, Purge("TEXTDAYS:30").exitCode);
  EXPECT_EQ("", Log());
  // The log has to be emptied, not deleted, when its last line goes.
  EXPECT_TRUE(board_.Exists(kLog));
  EXPECT_EQ(JoinLines(lines), Archive()["DOWNLOAD.OLD"]);
  ExpectTotals(2, 2, 0);
}

TEST_F(DownloadPurgeTest, NothingPurgedLeavesTheLogsBytesAndDateAndMakesNoArchive) {
  // The lines end in LF alone, which a rewrite would turn into CR LF, so equal bytes show that the
  // log was not written anew.
  const std::string bytes = JoinLines({Dated(0), Dated(1)}, "\n");
  board_.Write(kLog, bytes);
  const std::string host = board_.Host(kLog);
  // Sets both file times far into the past, so that even a rewrite with identical bytes would show
  // in the modification time.
  struct utimbuf old = {1000000000, 1000000000};
  ASSERT_EQ(0, utime(host.c_str(), &old));

  EXPECT_EQ(10, Purge("TEXTDAYS:30").exitCode);
  EXPECT_EQ(bytes, Log());
  struct stat st;
  ASSERT_EQ(0, stat(host.c_str(), &st));
  EXPECT_EQ(1000000000, st.st_mtime);
  EXPECT_FALSE(board_.Exists(kArchive));
  ExpectNoSideFiles();
  ExpectTotals(2, 0, 2);
}

TEST_F(DownloadPurgeTest, LinesTheBoardAppendsDuringTheScanAreJudgedToo) {
  board_.Write(kLog, JoinLines({Dated(0), Dated(50), Dated(1)}));
  const std::string lateKept = Dated(2, "LATE"), latePurged = Dated(60, "LATE");
  // The board writes two more lines while the purge is on the second one.
  struct Board : FakeClock {
    std::function<void()> append;
    int calls = 0;
    std::string DateText() override {
      // The second call belongs to Dated(50), so the log grows while one of its original lines is
      // still unread. The scan has to go on to the new end: three lines plus two make five.
      if (++calls == 2) append();
      return kToday;
    }
  } clock;
  // It has to be set before the purge, as calling an empty std::function throws. The stream closes
  // when the lambda returns, so both lines are in the file before the scan goes on.
  clock.append = [&] {
    std::ofstream out(board_.Host(kLog), std::ios::binary | std::ios::app);
    out << lateKept << "\r\n" << latePurged << "\r\n";
  };
  tc_.ctx.clock = &clock;

  EXPECT_EQ(10, Purge("TEXTDAYS:30").exitCode);
  EXPECT_EQ(JoinLines({Dated(0), Dated(1), lateKept}), Log());
  EXPECT_EQ(JoinLines({Dated(50), latePurged}), Archive()["DOWNLOAD.OLD"]);
  ExpectTotals(5, 2, 3);
}

TEST_F(DownloadPurgeTest, ACtrlZIsAnEndMarkNotDataAndTheLinesAfterItAreJudged) {
  const std::string Z = "\x1A";
  // In the last case the mark ends a line that has no CR LF. The line still counts as complete: it
  // is judged, and it reaches the archive with a CR LF. The expected logs hold no marks, so a
  // rewrite drops them.
  struct Case {
    const char* title;
    std::string log;
    std::vector<std::string> kept, purged;
  } cases[] = {
      {"at the end", JoinLines({Dated(0), Dated(50)}) + Z, {Dated(0)}, {Dated(50)}},
      {"with lines after it",
       JoinLines({Dated(0), Dated(50)}) + Z + JoinLines({Dated(1), Dated(60)}),
       {Dated(0), Dated(1)},
       {Dated(50), Dated(60)}},
      {"after each append",
       Z + JoinLines({Dated(40)}) + Z + JoinLines({Dated(2)}) + Z + Z,
       {Dated(2)},
       {Dated(40)}},
      {"cutting a line short", Dated(50) + Z + JoinLines({Dated(3)}), {Dated(3)}, {Dated(50)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    board_.Write(kLog, c.log);
    // Frees the name that Archive() reads, so the check below cannot meet the archive of the case
    // before. Removing a file that is not there is no error, which the first case relies on.
    std::filesystem::remove(board_.Host(kArchive));
    EXPECT_EQ(10, Purge("TEXTDAYS:30").exitCode);
    EXPECT_EQ(JoinLines(c.kept), Log());
    EXPECT_EQ(JoinLines(c.purged), Archive()["DOWNLOAD.OLD"]);
    const auto lines = static_cast<int>(c.kept.size() + c.purged.size());
    ExpectTotals(lines, static_cast<int>(c.purged.size()), static_cast<int>(c.kept.size()));
    ExpectNoSideFiles();
  }
  // With nothing to purge the log is left exactly as it was, end mark and all.
  const std::string untouched = JoinLines({Dated(0)}) + Z + JoinLines({Dated(1)}) + Z;
  board_.Write(kLog, untouched);
  EXPECT_EQ(10, Purge("TEXTDAYS:30").exitCode);
  EXPECT_EQ(untouched, Log());
}

// A last line without its line end, while a node holds the log open, is one the node is
// still writing (its writes reach the host in pieces): wherever the piece ends, it is not
// judged (a piece cut inside its date would stop the purge), gets no line end, stays at the
// end of the new log byte for byte, and counts as not purged. The node locks the bytes it
// is about to append, past the end: no conflict for the purge, which reads the bytes before.
TEST_F(DownloadPurgeTest, ALastLineWithoutItsLineEndIsALineInProgressKeptByteForByte) {
  const std::string old = Dated(50, "NODE H");  // purged, were it judged
  auto node = [&] {
    return std::make_unique<testing::HeldLock>(
        board_.Host(kLog), testing::HeldLock::Kind::kOpenFileDescription, F_WRLCK, 1 << 20, 4096);
  };
  struct Case {
    const char* title;
    std::size_t cut;
  } cases[] = {
      {"inside the first field", 1},
      {"after the first field", 2},
      {"inside the date", 14},
      {"after the date", 22},
      {"just before the line end", old.size()},
      {"between CR and LF", old.size() + 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const std::string piece = (old + "\r").substr(0, c.cut);
    board_.Write(kLog, JoinLines({Dated(0), Dated(40)}) + piece);
    const auto holder = node();
    ASSERT_TRUE(holder->held());
    std::filesystem::remove(board_.Host(kArchive));
    tc_.backend.reports.clear();
    EXPECT_EQ(10, Purge("TEXTDAYS:30").exitCode);
    EXPECT_EQ(JoinLines({Dated(0)}) + piece, Log());
    EXPECT_EQ(JoinLines({Dated(40)}), Archive()["DOWNLOAD.OLD"]);
    ExpectTotals(3, 1, 2);
    EXPECT_TRUE(tc_.Reported("In progress, kept > " + old.substr(0, std::min(c.cut, old.size()))));
    ExpectNoSideFiles();
  }
  // Nothing else to purge: the log stays exactly as it is, piece and all.
  const std::string untouched = JoinLines({Dated(0)}) + old.substr(0, 14);
  board_.Write(kLog, untouched);
  const auto holder = node();
  EXPECT_EQ(10, Purge("TEXTDAYS:30").exitCode);
  EXPECT_EQ(untouched, Log());
  ExpectTotals(2, 0, 2);
}

// A last line without its line end in a log that nobody holds open and that stays as it is
// (a hand-edited file, an old board) is a line like the others: judged, and kept it stays
// at the end of the new log as it stands, without a line end; purged it goes to the archive
// as a line.
TEST_F(DownloadPurgeTest, ALastLineWithoutItsLineEndThatNobodyWritesIsJudged) {
  const std::string last = DownloadLine("RAY COOK", ShiftDate(kToday, -1), "LAST.ZIP");
  struct Case {
    const char* argument;
    const char* end;  // what the last line ends in
    bool purged;
  } cases[] = {
      {"TEXTNAME:RAY COOK", "", true},
      {"TEXTDAYS:30", "", false},
      {"TEXTDAYS:30", "\r", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument + std::string(c.end));
    const std::string unended = last + c.end;
    board_.Write(kLog, JoinLines({Dated(0), Dated(40)}) + unended);
    std::filesystem::remove(board_.Host(kArchive));
    tc_.backend.reports.clear();
    EXPECT_EQ(10, Purge(c.argument).exitCode);
    if (c.purged) {
      EXPECT_EQ(JoinLines({Dated(0), Dated(40)}), Log());
      EXPECT_EQ(JoinLines({last}), Archive()["DOWNLOAD.OLD"]);
    } else {
      EXPECT_EQ(JoinLines({Dated(0)}) + unended, Log()) << "kept as it stands";
      EXPECT_EQ(JoinLines({Dated(40)}), Archive()["DOWNLOAD.OLD"]);
    }
    ExpectTotals(3, 1, 2);
    EXPECT_FALSE(tc_.Reported("In progress, kept > " + last));
    ExpectNoSideFiles();
  }
}

// --keep-undatable: a line whose date cannot be read (a torn piece of an earlier line, a
// node's fault) stays where it is, unjudged and listed with its number, and the purge goes
// on; the others are judged as ever.
TEST_F(DownloadPurgeTest, KeepUndatableKeepsATornLineInPlaceAndPurgesTheRest) {
  // None of its fields reads as a date. It stands third among five lines, and the report counts
  // from 1.
  const std::string torn = "050.ZIP,Z,0,000050";
  board_.Write(kLog, JoinLines({Dated(0), Dated(50), torn, Dated(1), Dated(60)}));
  tc_.ctx.mode.keepUndatable = true;
  EXPECT_EQ(10, Purge("TEXTDAYS:30").exitCode);
  EXPECT_EQ(JoinLines({Dated(0), torn, Dated(1)}), Log());
  EXPECT_EQ(JoinLines({Dated(50), Dated(60)}), Archive()["DOWNLOAD.OLD"]);
  ExpectTotals(5, 2, 3);
  EXPECT_TRUE(tc_.Reported("Undatable, kept > line 3: " + torn));
  ExpectNoSideFiles();
}

TEST_F(DownloadPurgeTest, ShortLinesAndDoubledCommasAreJudgedByTheFieldsTheyShift) {
  // a,b,,d,e: the date is the fourth text; a line of three fields keeps the file of the
  // line before it.
  const std::string doubled = "D,JOHN,," + ShiftDate(kToday, -50) + ",X.ZIP,Z";
  const std::string shortLine = "D,MARY," + std::string(kToday);
  // The order matters: shortLine follows the line for OLD.ZIP, takes over that file name and is
  // purged with it. doubled carries X.ZIP and stays.
  board_.Write(kLog, JoinLines({DownloadLine("JOHN", kToday, "OLD.ZIP"), shortLine, doubled}));
  EXPECT_EQ(10, Purge("TEXTFILE:OLD.ZIP").exitCode);
  EXPECT_EQ(JoinLines({doubled}), Log());
}

TEST_F(DownloadPurgeTest, ALineWithoutAFourDigitYearStopsTheProgramAndLeavesTheLog) {
  // The empty first line has no date. It stops the run even though this purge goes by name, where
  // the date does not decide what is purged.
  const std::string bytes = JoinLines({"", Dated(50)});
  board_.Write(kLog, bytes);
  PurgeRun run = Purge("TEXTNAME:SYSOP");
  EXPECT_EQ(kExitUndatableLine, run.exitCode);
  EXPECT_TRUE(Shows("Date2Julian: Year is less than 1583"));
  EXPECT_TRUE(Shows("C:\\PCB\\MAIN\\DOWNLOAD.TXT line 1:"));
  EXPECT_EQ(bytes, Log());
  EXPECT_FALSE(board_.Exists(kArchive));
  ExpectNoSideFiles();
}

TEST_F(DownloadPurgeTest, TheDateStopNamesTheLineItsNumberAndItsTextCutToFit) {
  // The year has two digits, which is enough to stop the run, and the long file name pushes the
  // line past the 75 characters that are shown.
  const std::string longLine = DownloadLine("RAY", "03-15-96", std::string(100, 'X') + ".ZIP");
  const std::string bytes = JoinLines({Dated(0), Dated(50), longLine, Dated(1)});
  board_.Write(kLog, bytes);
  PurgeRun run = Purge("TEXTDAYS:30");
  EXPECT_EQ(kExitUndatableLine, run.exitCode);
  // Two blanks, 75 characters and three dots make 80, the full width of a screen row.
  const std::string cut = "  " + longLine.substr(0, 75) + "...";
  EXPECT_TRUE(Shows(cut)) << cut;
  EXPECT_TRUE(tc_.Reported("C:\\PCB\\MAIN\\DOWNLOAD.TXT line 3:"));
  EXPECT_EQ((std::vector<std::string>{"Date2Julian: Year is less than 1583", "  Error Code 0:3",
                                      "  C:\\PCB\\MAIN\\DOWNLOAD.TXT line 3:", cut,
                                      "  the log is unchanged",
                                      "  --keep-undatable keeps such lines where they are and "
                                      "purges the rest"}),
            ErrorLogTail(6));
  EXPECT_TRUE(tc_.Reported("--keep-undatable keeps such lines where they are"));
  EXPECT_EQ(bytes, Log());
  ExpectNoSideFiles();
  EXPECT_FALSE(board_.Exists("C:\\LOR\\PENDING"));
}

TEST_F(DownloadPurgeTest, ARejectedArgumentTouchesNoFileAfterTheHeader) {
  board_.Write(kLog, JoinLines({Dated(50)}));
  // Day counts of 0 and 364, a missing value and a name of blanks alone are all turned down. The
  // header is expected each time, so it is drawn before the argument is refused.
  for (const char* argument : {"TEXTDAYS:364", "TEXTDAYS:0", "TEXTDAYS", "TEXTNAME:  "}) {
    PurgeRun run = Purge(argument);
    EXPECT_EQ(EngineOutcome::kArgumentRejected, run.outcome) << argument;
    EXPECT_NE(std::string::npos, tc_.Text(1).find("Lorvantool v1.0   Purge Caller(x) Log"));
    EXPECT_EQ(MakeAttr(15, 1), tc_.grid().At(1, 1).attr);
  }
  EXPECT_EQ(JoinLines({Dated(50)}), Log());
  ExpectNoSideFiles();
}

TEST_F(DownloadPurgeTest, AMissingLogIsNamedOnTheStatusLineForFourSeconds) {
  // What row 25 shows while the program waits.
  struct Watch : FakeClock {
    Grid* grid = nullptr;
    std::string row25;
    uint8_t attr = 0;
    void Idle() override {
      // The first wait with the message on the row (the tones wait before it is shown).
      if (row25.empty() && grid->RowText(25).find("Error") != std::string::npos) {
        row25 = grid->RowText(25);
        attr = grid->At(25, 1).attr;
      }
      FakeClock::Idle();
    }
  } watch;
  watch.grid = &tc_.grid();
  tc_.ctx.clock = &watch;
  PurgeRun run = Purge("TEXTDAYS:30");
  EXPECT_EQ(EngineOutcome::kBoardFileMissing, run.outcome);
  EXPECT_EQ((std::vector<Tone>{{800, 0.5}, {1000, 0.5}}), tc_.screen.speaker.played);
  // A PC timer runs at about 18.2 ticks a second, so four seconds are 72.8 ticks and 72 whole ones
  // are the least accepted.
  EXPECT_GE(watch.Ticks() - 1000, 72u);
  EXPECT_NE(std::string::npos, watch.row25.find("Error Can Not Find C:\\PCB\\MAIN\\DOWNLOAD.TXT"));
  EXPECT_EQ(MakeAttr(15, 4), watch.attr);
  EXPECT_EQ(std::string(80, ' '), tc_.Text(25));
  ExpectNoSideFiles();
  EXPECT_EQ(
      (std::vector<std::string>{"File not found: C:\\PCB\\MAIN\\DOWNLOAD.TXT", "  Error Code 0:3",
                                "  host path: " + board_.Host("C:\\PCB\\MAIN\\DOWNLOAD.TXT")}),
      ErrorLogTail(3));
}

TEST_F(DownloadPurgeTest, AMissingPcbDatEndsTheEngineWithItsNotice) {
  std::filesystem::remove(board_.Host("C:\\PCB\\PCBOARD.DAT"));
  board_.Write(kLog, JoinLines({Dated(50)}));
  EXPECT_EQ(EngineOutcome::kBoardFileMissing, Purge("TEXTDAYS:30").outcome);
  EXPECT_EQ(JoinLines({Dated(50)}), Log());
  ExpectNoSideFiles();
  EXPECT_TRUE(Shows("(host path: " + board_.Host("C:\\PCB\\PCBoard.dat") + ")"));
  EXPECT_EQ("File not found: C:\\PCB\\PCBoard.dat", ErrorLogTail(3)[0]);
}

TEST_F(DownloadPurgeTest, APcbDatOf40LinesIsAnOutOfRangeError) {
  auto spec = testing::StandardPcbDat();
  spec.lineCount = 40;
  board_.WritePcbDat(spec);
  board_.Write(kLog, JoinLines({Dated(50)}));
  EXPECT_EQ(9, Purge("TEXTDAYS:30").exitCode);
  EXPECT_TRUE(Shows("Misc Error =  9"));
  EXPECT_EQ(JoinLines({Dated(50)}), Log());
}

TEST_F(DownloadPurgeTest, AnUnconfiguredNodeEndsTheEngine) {
  board_.WriteInstallation({.cfgBytes = 86});
  board_.Write(kLog, JoinLines({Dated(50)}));
  EXPECT_EQ(EngineOutcome::kNoNodeRecord, Purge("TEXTDAYS:30").outcome);
  EXPECT_EQ(JoinLines({Dated(50)}), Log());
  // The entry is looked for in the root because the board's own folder is not known without a node
  // record.
  EXPECT_EQ("No node record in C:\\LOR\\Lorvant.cfg", ErrorLogTail(3, "C:\\LORVANT.ERR")[0]);
}

TEST_F(DownloadPurgeTest, TheLogIsTheFileDosMakesOfItsNameAndItsSideFilesReplaceItsExtension) {
  struct Case {
    const char* line46;  // as PCBoard.dat names the log
    const char* onDisk;  // the file the board writes
    const char* oldName;
  } cases[] = {
      {"C:\\PCB\\MAIN\\DOWNLOAD.", "C:\\PCB\\MAIN\\DOWNLOAD", "DOWNLOAD.OLD"},
      {"C:\\PCB\\MAIN\\DOWNLOAD", "C:\\PCB\\MAIN\\DOWNLOAD", "DOWNLOAD.OLD"},
      {"C:\\PCB\\MAIN\\DOWNLOAD.TXT", "C:\\PCB\\MAIN\\DOWNLOAD.TXT", "DOWNLOAD.OLD"},
      {"C:\\PCB\\MAIN\\DL.TXT", "C:\\PCB\\MAIN\\DL.TXT", "DL.OLD"},
      {"C:\\PCB\\MAIN\\TRANSFER.LG", "C:\\PCB\\MAIN\\TRANSFER.LG", "TRANSFER.OLD"},
      {"C:\\PCB.\\LOGS.D\\XFERS", "C:\\PCB\\LOGS.D\\XFERS", "XFERS.OLD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line46);
    BoardFixture board;
    board.WriteInstallation();
    auto spec = testing::StandardPcbDat();
    spec.lines[46] = c.line46;
    board.WritePcbDat(spec);
    testing::TestContext tc;
    board.Configure(tc.ctx);
    tc.clock.SetDate(kToday);
    board.Write(c.onDisk, JoinLines({Dated(0), Dated(50)}));
    const std::string folder = std::string(c.onDisk).substr(0, std::string(c.onDisk).rfind('\\'));
    const std::vector<std::string> before = board.List(folder);

    EXPECT_EQ(10, testing::ExitCodeOf([&] {
                return PurgeDownloadList(tc.ctx, "TEXTDAYS:30", PurgeMode::kByDays);
              }));
    EXPECT_EQ(JoinLines({Dated(0)}), board.Read(c.onDisk));
    EXPECT_EQ((std::map<std::string, std::string>{{c.oldName, JoinLines({Dated(50)})}}),
              testing::ZipEntries(board.Host(kArchive)));
    EXPECT_EQ(before, board.List(folder)) << "no side file is left, nor a second log";
  }
}

TEST_F(DownloadPurgeTest, ARealBoardsPcbDatFindsItsLogOnAnotherDrive) {
  if (testing::RealDataDir().empty()) GTEST_SKIP() << "no real board files beside the source tree";
  const std::string real = testing::RealDataDir() + "/PCBOARD_saltair_349lines.DAT";
  // Replaces the PCBoard.dat that the constructor wrote; the log is then expected on F:, where
  // this board's own file names it.
  board_.Write("C:\\PCB\\PCBOARD.DAT", testing::ReadHostFile(real));
  board_.Write("F:\\DOWNLOAD.TXT", JoinLines({Dated(0), Dated(50)}));
  EXPECT_EQ(10, Purge("TEXTDAYS:30").exitCode);
  EXPECT_EQ(JoinLines({Dated(0)}), board_.Read("F:\\DOWNLOAD.TXT"));
  EXPECT_EQ(JoinLines({Dated(50)}), Archive()["DOWNLOAD.OLD"]);
}

TEST_F(DownloadPurgeTest, ARealBoardWithoutATransferLogNamesTheEmptyPath) {
  if (testing::RealDataDir().empty()) GTEST_SKIP() << "no real board files beside the source tree";
  const std::string real = testing::RealDataDir() + "/PCBOARD_test_nonet_ctrlz.DAT";
  board_.Write("C:\\PCB\\PCBOARD.DAT", testing::ReadHostFile(real));
  // An unnamed log gives the same outcome as a missing one; only the text in the error log tells
  // the two apart.
  EXPECT_EQ(EngineOutcome::kBoardFileMissing, Purge("TEXTDAYS:30").outcome);
  EXPECT_EQ("PCBoard.dat line 46 names no Download.txt: the board keeps no transfer log",
            ErrorLogTail(3)[0]);
}

TEST_F(DownloadPurgeTest, AnEmptyLine46SaysTheBoardKeepsNoTransferLog) {
  auto spec = testing::StandardPcbDat();
  // Blanks and a tab count as an empty name, so the path has to be trimmed before it is tested.
  spec.lines[46] = "  \t";
  board_.WritePcbDat(spec);
  EXPECT_EQ(EngineOutcome::kBoardFileMissing, Purge("TEXTDAYS:30").outcome);
  EXPECT_EQ((std::vector<std::string>{
                "PCBoard.dat line 46 names no Download.txt: the board keeps no transfer log",
                "  Error Code 0:3", "  read from C:\\PCB\\PCBoard.dat"}),
            ErrorLogTail(3));
  EXPECT_TRUE(tc_.Reported("PCBoard.dat line 46 names no Download.txt"));
  ExpectNoSideFiles();
}

}  // namespace
}  // namespace lorvant
