// Whole caller-log purges on a board tree: call blocks kept and purged whole, records
// outside blocks dropped, the separators, the archive, the totals and the exit code.
#include "scan/caller_purge.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>

#include "app/dispatch.h"
#include "screen/screen.h"
#include "support/board_fixture.h"
#include "support/test_context.h"
#include "system/exit_codes.h"

namespace lorvant {
namespace {

namespace fs = std::filesystem;
using testing::BoardFixture;
using testing::CallBlock;
using testing::CallerRecord;
using testing::CallerSeparator;
using testing::ShiftDate;
using testing::ShortDate;

constexpr const char* kToday = "12-22-2026";
constexpr const char* kLog = BoardFixture::kCallerLog;
constexpr const char* kArchive = "C:\\LOR\\1222LOG.001";

struct PurgeRun {
  std::optional<int> exitCode;
  std::optional<EngineOutcome> outcome;
  std::string message;
  int16_t nodeNumber = 0;
};

std::string Day(int daysAgo) { return ShortDate(ShiftDate(kToday, -daysAgo)); }

// A closed call block of four records.
std::string Call(int daysAgo, std::string_view name = "RAY COOK", int node = 3) {
  return CallBlock(Day(daysAgo), name, node, {"Minutes Used: 15"});
}

std::size_t Records(std::string_view bytes) { return bytes.size() / 64; }

class CallerPurgeTest : public ::testing::Test {
 protected:
  CallerPurgeTest() {
    board_.WriteStandardBoard();
    board_.Configure(tc_.ctx);
    tc_.clock.SetDate(kToday);
  }

  PurgeRun Purge(std::string_view argument) {
    PurgeRun run;
    run.exitCode = testing::ExitCodeOf(
        [&] {
          const EngineResult result =
              PurgeCallerLog(tc_.ctx, argument, run.nodeNumber, MatchCommand(argument)->mode);
          run.outcome = result.stop;
          return result.exitCode;
        },
        &run.message);
    return run;
  }

  std::string Log() { return board_.Read(kLog); }
  std::string Archived() {
    auto entries = testing::ZipEntries(board_.Host(kArchive));
    EXPECT_EQ(1u, entries.size());
    return entries["CALLER1.OLD"];
  }
  bool Shows(std::string_view text) { return testing::GridShows(tc_.grid(), text); }
  void ExpectTotals(std::size_t purged, std::size_t kept) {
    EXPECT_TRUE(Shows("Total Lines Purged  :" + std::to_string(purged)));
    EXPECT_TRUE(Shows("Total Lines NOT Purged :" + std::to_string(kept)));
    EXPECT_FALSE(Shows("Total Lines Scanned"));
  }
  void ExpectNoSideFiles() {
    EXPECT_FALSE(board_.Exists("C:\\PCB\\MAIN\\CALLER1.NEW"));
    EXPECT_FALSE(board_.Exists("C:\\PCB\\MAIN\\CALLER1.OLD"));
  }

  BoardFixture board_;
  testing::TestContext tc_;
};

TEST_F(CallerPurgeTest, ByDaysPurgesWholeBlocksAndStartsBothFilesWithASeparator) {
  const std::string S = CallerSeparator();
  board_.Write(kLog, S + Call(0) + Call(31) + Call(30) + Call(-31) + Call(-30));

  PurgeRun run = Purge("CALLDAYS:1:30");
  EXPECT_EQ(10, run.exitCode);
  EXPECT_EQ(1, run.nodeNumber);
  EXPECT_EQ(S + Call(0) + Call(30) + Call(-30), Log());
  EXPECT_EQ(S + Call(31) + Call(-31), Archived());
  ExpectNoSideFiles();
  ExpectTotals(8, 12);
  EXPECT_TRUE(Shows(" Purge By Number Of Days "));
}

TEST_F(CallerPurgeTest, ByNameTakesTheNameAfterTheNodeWordOrAfterTheTimeWithoutOne) {
  const std::string S = CallerSeparator();
  const std::string ray = Call(1, "RAY COOK"), rayNoNode = Call(2, "Ray Cook", 0),
                    rayJr = Call(3, "RAY COOK JR"), cooke = Call(4, "RAY COOKE"),
                    john = Call(5, "JOHN DOE", 0);
  board_.Write(kLog, ray + cooke + rayNoNode + john + rayJr);

  PurgeRun run = Purge("CALLNAME:0: RAY COOK ");
  EXPECT_EQ(10, run.exitCode);
  EXPECT_EQ(1, run.nodeNumber);
  EXPECT_EQ(S + cooke + john, Log());
  EXPECT_EQ(S + ray + rayNoNode + rayJr, Archived());
  ExpectTotals(12, 8);
  EXPECT_TRUE(Shows(" Purge By User Name "));
}

TEST_F(CallerPurgeTest, ANameGivenWithTwoBlanksMatchesNothing) {
  board_.Write(kLog, Call(1));
  EXPECT_EQ(10, Purge("CALLNAME:1:RAY  COOK").exitCode);
  EXPECT_EQ(Call(1), Log());
  EXPECT_FALSE(board_.Exists(kArchive));
}

TEST_F(CallerPurgeTest, RecordsOutsideBlocksLeaveTheLogForTheArchiveAndCountAsPurged) {
  const std::string S = CallerSeparator();
  const std::string stray = CallerRecord("      Caller Number: 1,061,432");
  board_.Write(kLog, stray + S + stray + Call(1) + stray + stray + Call(40) + S + S);

  EXPECT_EQ(10, Purge("CALLDAYS:1:30").exitCode);
  EXPECT_EQ(S + Call(1), Log());
  // A separator outside a block carries nothing; every other record is kept somewhere.
  EXPECT_EQ(S + stray + stray + stray + stray + Call(40), Archived());
  ExpectTotals(8, 4);
}

TEST_F(CallerPurgeTest, StrayRecordsAloneAreArchivedToo) {
  const std::string S = CallerSeparator();
  const std::string stray = CallerRecord("      Caller Number: 1,061,432");
  board_.Write(kLog, Call(1) + stray);
  EXPECT_EQ(10, Purge("CALLDAYS:1:30").exitCode);
  EXPECT_EQ(S + Call(1), Log());
  EXPECT_EQ(S + stray, Archived());
  ExpectTotals(1, 4);
}

// The log's last block without its separator is a call that may still be in progress: it
// stays at the end of the log as the board wrote it, whatever its verdict, counted as not
// purged, and the board closes it itself.
TEST_F(CallerPurgeTest, AnOpenLastBlockStaysInTheLogAsTheBoardWroteIt) {
  const std::string S = CallerSeparator();
  struct Case {
    const char* argument;
    int openDaysAgo;
  } cases[] = {
      {"CALLDAYS:1:30", 0},
      {"CALLDAYS:1:30", 40},       // an old call left open
      {"CALLNAME:1:RAY COOK", 0},  // the caller purged by name is on line
      {"CALLNAME:1:JOHN DOE", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument + std::string(" ") + std::to_string(c.openDaysAgo));
    const std::string open =
        CallBlock(Day(c.openDaysAgo), "RAY COOK", 3, {"Minutes Used: 15"}, false);
    const std::string gone = Call(40, "JOHN DOE");
    const std::string original = Call(1, "JOHN SMITH") + gone + open;
    board_.Write(kLog, original);
    fs::remove(board_.Host(kArchive));

    EXPECT_EQ(10, Purge(c.argument).exitCode);
    if (std::string(c.argument) == "CALLNAME:1:RAY COOK") {
      EXPECT_EQ(original, Log()) << "nothing was purged";
      EXPECT_FALSE(board_.Exists(kArchive));
    } else {
      EXPECT_EQ(S + Call(1, "JOHN SMITH") + open, Log());
      EXPECT_EQ(S + gone, Archived());
    }
  }
  ExpectTotals(4, 7);
}

TEST_F(CallerPurgeTest, AnOpenBlockIsJudgedOnceTheBoardHasClosedIt) {
  const std::string S = CallerSeparator();
  const std::string open = CallBlock(Day(0), "RAY COOK", 3, {}, false);
  board_.Write(kLog, Call(40, "JOHN DOE") + open);
  EXPECT_EQ(10, Purge("CALLDAYS:1:30").exitCode);
  ASSERT_EQ(S + open, Log());

  // The call ends; a second purge by the caller's name takes the block whole.
  std::ofstream(board_.Host(kLog), std::ios::binary | std::ios::app) << S;
  tc_.clock.SetDate(ShiftDate(kToday, 1));
  EXPECT_EQ(10, Purge("CALLNAME:1:RAY COOK").exitCode);
  EXPECT_EQ(S, Log());
  auto second = testing::ZipEntries(board_.Host("C:\\LOR\\1223LOG.001"));
  EXPECT_EQ(S + open + S, second["CALLER1.OLD"]);
}

// A node writes its call record by record while the purge runs (one record every third
// tick, opening the log, appending and closing it each time), and ends the call after the
// purge. After a second purge, by the caller's name, every record is exactly once in the log
// or in one of the two archives, and the call is whole in the second.
TEST_F(CallerPurgeTest, ACallWrittenWhileThePurgeRunsEndsUpOnceInTheLogOrAnArchive) {
  const std::string S = CallerSeparator();
  std::vector<std::string> call = {
      CallerRecord(Day(0) + " (12:32) (3) RAY COOK (14400E) (G) JACKSON, TN")};
  for (int i = 0; i < 30; ++i) call.push_back(CallerRecord("      Activity " + std::to_string(i)));
  call.push_back(CallerRecord(Day(0) + " (12:47) (3) RAY COOK Off Normally"));
  call.push_back(S);
  const std::string before = Call(40, "JOHN DOE") + Call(1, "JOHN SMITH");
  board_.Write(kLog, before + call[0]);
  auto append = [&](const std::string& bytes) {
    std::ofstream(board_.Host(kLog), std::ios::binary | std::ios::app) << bytes;
  };
  struct Node : FakeClock {
    std::function<void()> tick;
    void Idle() override {
      FakeClock::Idle();
      tick();
    }
  } clock;
  clock.SetDate(kToday);
  std::size_t next = 1;
  int idles = 0;
  // The last two records (the logoff and the separator) wait for the end of the purge.
  clock.tick = [&] {
    if (++idles % 3 == 2 && next + 2 < call.size()) append(call[next++]);
  };
  tc_.ctx.clock = &clock;
  EXPECT_EQ(10, Purge("CALLDAYS:1:30").exitCode);
  const std::size_t duringThePurge = next - 1;
  clock.tick = [] {};
  for (; next < call.size(); ++next) append(call[next]);
  EXPECT_EQ(10, Purge("CALLNAME:1:RAY COOK").exitCode);

  const std::string first = Archived();
  auto second = testing::ZipEntries(board_.Host("C:\\LOR\\1222LOG.002"));
  std::string wholeCall;
  for (const std::string& record : call) wholeCall += record;
  EXPECT_EQ(S + wholeCall, second["CALLER1.OLD"]);
  EXPECT_EQ(S + Call(40, "JOHN DOE"), first);
  EXPECT_EQ(S + Call(1, "JOHN SMITH"), Log());
  std::cout << "[ node     ] " << duringThePurge << " of " << call.size()
            << " records written while the first purge ran\n";
  EXPECT_GT(duringThePurge, 2u);
}

// A record cut short without its end (a crash, a full disk) at the end of the log is
// completed to the record length, so that the calls written after it are read in step and
// judged by their own dates.
TEST_F(CallerPurgeTest, AShortLastRecordIsCompletedSoThatLaterCallsStartInStep) {
  const std::string S = CallerSeparator();
  const std::string open = CallBlock(Day(1), "RAY COOK", 3, {}, false);
  const std::string tail = "      Minutes Used: 1";  // the board stopped in the middle
  board_.Write(kLog, Call(40) + open + tail);

  EXPECT_EQ(10, Purge("CALLDAYS:1:30").exitCode);
  const std::string completed = tail + std::string(62 - tail.size(), ' ') + "\r\n";
  ASSERT_EQ(S + open + completed, Log());
  EXPECT_EQ(S + Call(40), Archived());

  // The board goes on: it closes the call, and a later call comes in; the purge a day later
  // reads every record in step.
  const std::string later = Call(0, "JOHN DOE");
  std::ofstream(board_.Host(kLog), std::ios::binary | std::ios::app) << S + later;
  tc_.clock.SetDate(ShiftDate(kToday, 1));
  EXPECT_EQ(10, Purge("CALLNAME:1:RAY COOK").exitCode);
  EXPECT_EQ(S + later, Log());
}

// Records of the wrong length earlier in the file: each is found by its CR LF end, and the
// calls after it are judged by their own dates.
TEST_F(CallerPurgeTest, AMisalignedLogHasEveryRecordFoundByItsLineEnd) {
  const std::string S = CallerSeparator();
  const std::string cutShort = "      Minutes\r\n";  // a record that lost its middle
  const std::string tooLong = CallerRecord("      Caller Number: 1") + "12\r\n";
  const std::string old = CallBlock(Day(40), "RAY COOK", 3, {}, false) + cutShort + S;
  const std::string recent = CallBlock(Day(2), "JOHN DOE", 3, {}, false) + tooLong + S;
  board_.Write(kLog, old + recent + Call(50) + Call(1) + cutShort);

  EXPECT_EQ(10, Purge("CALLDAYS:1:30").exitCode);
  EXPECT_EQ(S + recent + Call(1), Log());
  EXPECT_EQ(S + old + Call(50) + cutShort, Archived());
  ExpectTotals(4 + 4 + 1, 5 + 4);
}

TEST_F(CallerPurgeTest, DatesWithFourDigitYearsAreReadAsThatYear) {
  const std::string S = CallerSeparator();
  const std::string recent = CallerRecord(ShiftDate(kToday, -2) + " (12:32) (1) RAY COOK") + S;
  const std::string old = CallerRecord(ShiftDate(kToday, -60) + " (12:32) (1) RAY COOK") + S;
  board_.Write(kLog, recent + old);
  EXPECT_EQ(10, Purge("CALLDAYS:1:30").exitCode);
  EXPECT_EQ(S + recent, Log());
  EXPECT_EQ(S + old, Archived());
}

// The sample call of the board's manual, in file order: the manual shows it newest first, as
// the board's viewer reads the log backwards, from its closing separator down to its logon
// record. Empty when the manual's excerpt is not beside the source tree.
std::string ManualSampleCall() {
  const std::string dir = testing::RealDataDir();
  if (dir.empty()) return "";
  std::istringstream manual(testing::ReadHostFile(dir + "/SETUP_DOC_caller_log_L538-587.txt"));
  std::vector<std::string> shown;
  for (std::string line; std::getline(manual, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const bool separator = line == std::string(62, '*');
    if (separator && !shown.empty()) break;  // the older call's separator below it
    if (separator || !shown.empty()) shown.push_back(line);
  }
  std::string block;
  for (auto it = shown.rbegin(); it != shown.rend(); ++it) block += CallerRecord(*it);
  return block;
}

TEST_F(CallerPurgeTest, TheManualsSampleCallOf1993IsPurgedAsAnOldCall) {
  const std::string sample = ManualSampleCall();
  if (sample.empty()) GTEST_SKIP() << "no real board files beside the source tree";
  ASSERT_EQ(13u, Records(sample));
  ASSERT_TRUE(sample.starts_with("09-06-93 (12:32) (3) RAY COOK"));
  ASSERT_TRUE(sample.ends_with(CallerSeparator()));
  const std::string S = CallerSeparator();
  // A call of the last day of a century, seen from just after it and from the day itself.
  const std::string lastDay = CallBlock("12-31-99", "JOHN DOE", 3);
  struct Case {
    const char* today;
    const char* command;
    bool lastDayKept;
  } cases[] = {
      {kToday, "CALLDAYS:1:30", false},       {kToday, "CALLNAME:1:RAY COOK", true},
      {"01-02-2000", "CALLDAYS:1:30", true},  {"01-02-2100", "CALLDAYS:1:30", true},
      {"12-31-1999", "CALLDAYS:1:363", true}, {"12-31-2099", "CALLDAYS:1:363", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " on " + c.today);
    const std::string today = c.today;
    const std::string archive = "C:\\LOR\\" + today.substr(0, 2) + today.substr(3, 2) + "LOG.001";
    board_.Write(kLog, sample + lastDay);
    std::filesystem::remove(board_.Host(archive));
    tc_.clock.SetDate(today);
    EXPECT_EQ(10, Purge(c.command).exitCode);
    EXPECT_EQ(c.lastDayKept ? S + lastDay : S, Log());
    EXPECT_EQ(c.lastDayKept ? S + sample : S + sample + lastDay,
              testing::ZipEntries(board_.Host(archive))["CALLER1.OLD"]);
  }
}

TEST_F(CallerPurgeTest, WithoutANetworkTheNodeFieldChangesNothing) {
  auto spec = testing::StandardPcbDat();
  spec.lines[90] = "0";
  board_.WritePcbDat(spec);
  board_.Write("C:\\PCB\\MAIN\\CALLER", Call(1) + Call(40));
  PurgeRun run = Purge("CALLDAYS:7:30");
  EXPECT_EQ(10, run.exitCode);
  EXPECT_EQ(7, run.nodeNumber);
  EXPECT_EQ(CallerSeparator() + Call(1), board_.Read("C:\\PCB\\MAIN\\CALLER"));
}

// An installation of one record that names node 2's board directory: its PCBoard.dat's
// line 91 says 2, so the node's own log CALLER2 is purged whatever the command's node field.
TEST_F(CallerPurgeTest, OneRecordPurgesTheLogOfTheNodeWhosePcbDatItNames) {
  board_.WriteInstallation({.boardDir = "C:\\NODE2"});
  auto spec = testing::StandardPcbDat();
  spec.lines[30] = "C:\\NODE2\\CALLER";
  spec.lines[91] = "2";
  board_.WritePcbDat(spec, "C:\\NODE2\\PCBOARD.DAT");
  board_.Configure(tc_.ctx);
  for (const char* command : {"CALLDAYS:1:30", "CALLDAYS:2:30", "CALLDAYS:0:30"}) {
    SCOPED_TRACE(command);
    board_.Write("C:\\NODE2\\CALLER2", Call(1) + Call(40));
    std::filesystem::remove(board_.Host(kArchive));
    EXPECT_EQ(10, Purge(command).exitCode);
    EXPECT_EQ(CallerSeparator() + Call(1), board_.Read("C:\\NODE2\\CALLER2"));
    EXPECT_FALSE(board_.Exists("C:\\NODE2\\CALLER1"));
  }
}

// A board of three nodes, each writing its own log, set up in one of the ways a board is:
// one node record naming one PCBoard.dat (its line 91 says node 1), or one node record of
// Lorvant.cfg per node, each naming a board directory with a PCBoard.dat of its own (whose
// line 91 is that node's number).
struct NodeBoard {
  const char* title;
  bool recordPerNode;
  bool network;

  // The log of node n (1 to 3) as the board names it.
  std::string LogOf(int n) const {
    const std::string number = std::to_string(n);
    if (!recordPerNode) return "C:\\PCB\\MAIN\\CALLER" + number;
    return "C:\\NODE" + number + (network ? "\\CALLER" + number : "\\CLR");
  }
  // The log that the node number n of a command purges: the line-30 name plus line 91 of
  // the PCBoard.dat of record n, or of record 1 where Lorvant.cfg holds no record n.
  std::string LogPurgedBy(int n) const { return recordPerNode && n <= 3 ? LogOf(n) : LogOf(1); }
  std::string ArchivedName(int n) const {
    const std::string log = LogPurgedBy(n);
    return log.substr(log.rfind('\\') + 1) + ".OLD";
  }
  void Write(BoardFixture& board) const {
    if (!recordPerNode) {
      board.WriteStandardBoard();
      return;
    }
    board.WriteInstallation({.boardDir = "C:\\NODE1", .moreNodeDirs = {"C:\\NODE2", "C:\\NODE3"}});
    for (int n = 1; n <= 3; ++n) {
      const std::string dir = "C:\\NODE" + std::to_string(n);
      auto spec = testing::StandardPcbDat();
      spec.lines[30] = dir + (network ? "\\CALLER" : "\\CLR");
      spec.lines[90] = network ? "-1" : "0";
      spec.lines[91] = std::to_string(n);
      board.WritePcbDat(spec, dir + "\\PCBOARD.DAT");
    }
  }
};

const NodeBoard kNodeBoards[] = {
    {"one record and its PCBoard.dat", false, true},
    {"a record and a PCBoard.dat per node", true, true},
    {"a record and a PCBoard.dat per node, no network", true, false},
};

// Every node's log holds a recent call of RAY COOK and an old one of JOHN DOE, each with
// its node's word, so that the logs differ and either command purges the old call only.
std::string NodeKept(int n) { return Call(1, "RAY COOK", n); }
std::string NodePurged(int n) { return Call(40, "JOHN DOE", n); }

class CallerPurgeNodesTest : public ::testing::TestWithParam<NodeBoard> {
 protected:
  CallerPurgeNodesTest() {
    GetParam().Write(board_);
    board_.Configure(tc_.ctx);
    tc_.clock.SetDate(kToday);
    for (int n = 1; n <= 3; ++n) board_.Write(GetParam().LogOf(n), NodeKept(n) + NodePurged(n));
  }
  // The exit code; nodeNumber is what the engine made of the node field.
  std::optional<int> Purge(const std::string& command, int16_t& nodeNumber) {
    return testing::ExitCodeOf(
        [&] { return PurgeCallerLog(tc_.ctx, command, nodeNumber, MatchCommand(command)->mode); });
  }

  BoardFixture board_;
  testing::TestContext tc_;
};

TEST_P(CallerPurgeNodesTest, TheNodeNumberPurgesTheLogOfItsRecordAndLeavesTheOthersBytes) {
  const NodeBoard& layout = GetParam();
  for (int node = 1; node <= 3; ++node) {
    const std::string number = std::to_string(node);
    for (const std::string& command :
         {"CALLDAYS:" + number + ":30", "CALLNAME:" + number + ":JOHN DOE"}) {
      SCOPED_TRACE(command);
      for (int n = 1; n <= 3; ++n) board_.Write(layout.LogOf(n), NodeKept(n) + NodePurged(n));
      std::filesystem::remove(board_.Host(kArchive));

      int16_t nodeNumber = 0;
      EXPECT_EQ(10, Purge(command, nodeNumber));
      EXPECT_EQ(node, nodeNumber);
      const std::string purgedLog = layout.LogPurgedBy(node);
      for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(layout.LogOf(n) == purgedLog ? CallerSeparator() + NodeKept(n)
                                               : NodeKept(n) + NodePurged(n),
                  board_.Read(layout.LogOf(n)))
            << "node " << n;
        EXPECT_FALSE(board_.Exists(layout.LogOf(n) + ".NEW"));
        EXPECT_FALSE(board_.Exists(layout.LogOf(n) + ".OLD"));
      }
      auto entries = testing::ZipEntries(board_.Host(kArchive));
      ASSERT_EQ(1u, entries.size());
      const int purgedNode = purgedLog == layout.LogOf(node) ? node : 1;
      EXPECT_EQ(CallerSeparator() + NodePurged(purgedNode), entries[layout.ArchivedName(node)]);
    }
  }
}

TEST_P(CallerPurgeNodesTest, ANodeWhoseLogDoesNotExistYetIsTheMissingLogNotice) {
  const NodeBoard& layout = GetParam();
  // Node 4 has no record of its own: record 1 gives the board directory and its PCBoard.dat
  // node 1's log, which has not been written yet here.
  const std::string missing = layout.LogPurgedBy(4);
  EXPECT_EQ(layout.LogOf(1), missing);
  std::filesystem::remove(board_.Host(missing));
  int16_t nodeNumber = 0;
  std::optional<EngineOutcome> outcome;
  testing::ExitCodeOf([&] {
    outcome = PurgeCallerLog(tc_.ctx, "CALLDAYS:4:30", nodeNumber, PurgeMode::kByDays).stop;
  });
  EXPECT_EQ(EngineOutcome::kBoardFileMissing, outcome);
  EXPECT_TRUE(testing::GridShows(tc_.grid(), missing)) << missing;
  const std::string errorLog =
      layout.recordPerNode ? "C:\\NODE1\\LORVANT.ERR" : "C:\\PCB\\LORVANT.ERR";
  EXPECT_NE(std::string::npos, board_.Read(errorLog).find("File not found: " + missing));
  EXPECT_FALSE(board_.Exists(missing));
  EXPECT_FALSE(board_.Exists(missing + ".NEW"));
  for (int n = 2; n <= 3; ++n) {
    EXPECT_EQ(NodeKept(n) + NodePurged(n), board_.Read(layout.LogOf(n)));
  }
  EXPECT_FALSE(board_.Exists(kArchive));
}

INSTANTIATE_TEST_SUITE_P(Layouts, CallerPurgeNodesTest, ::testing::ValuesIn(kNodeBoards),
                         [](const auto& info) {
                           return std::string(info.param.recordPerNode ? "RecordPerNode"
                                                                       : "SharedPcbDat") +
                                  (info.param.network ? "" : "WithoutNetwork");
                         });

TEST_F(CallerPurgeTest, NothingPurgedLeavesTheLogUntouchedAndMakesNoArchive) {
  const std::string bytes = Call(1) + Call(2);
  board_.Write(kLog, bytes);
  EXPECT_EQ(10, Purge("CALLDAYS:1:30").exitCode);
  EXPECT_EQ(bytes, Log());
  EXPECT_FALSE(board_.Exists(kArchive));
  ExpectNoSideFiles();
  ExpectTotals(0, Records(bytes));
}

TEST_F(CallerPurgeTest, PurgingEveryBlockLeavesTheSeparatorAlone) {
  board_.Write(kLog, Call(40) + Call(50));
  EXPECT_EQ(10, Purge("CALLDAYS:1:30").exitCode);
  EXPECT_EQ(CallerSeparator(), Log());
  EXPECT_EQ(CallerSeparator() + Call(40) + Call(50), Archived());
}

TEST_F(CallerPurgeTest, BlocksTheBoardAppendsDuringTheScanAreCarriedOver) {
  board_.Write(kLog, Call(1) + Call(40));
  const std::string late = Call(0, "LATE CALLER"), lateOld = Call(90, "LATE CALLER");
  struct Board : FakeClock {
    std::function<void()> append;
    int calls = 0;
    std::string DateText() override {
      if (++calls == 1) append();
      return kToday;
    }
  } clock;
  clock.append = [&] {
    std::ofstream out(board_.Host(kLog), std::ios::binary | std::ios::app);
    out << late << lateOld;
  };
  tc_.ctx.clock = &clock;
  EXPECT_EQ(10, Purge("CALLDAYS:1:30").exitCode);
  EXPECT_EQ(CallerSeparator() + Call(1) + late, Log());
  EXPECT_EQ(CallerSeparator() + Call(40) + lateOld, Archived());
}

TEST_F(CallerPurgeTest, AnUnreadableDateStopsTheProgramAndLeavesTheLog) {
  const std::string bytes =
      Call(1) + CallerRecord("AB-CD-EF (12:32) (3) RAY COOK") + CallerSeparator();
  board_.Write(kLog, bytes);
  PurgeRun run = Purge("CALLNAME:1:RAY COOK");
  EXPECT_EQ(kExitUndatableLine, run.exitCode);
  EXPECT_TRUE(Shows("Date2Julian: Year is less than 1583"));
  // The call's four records, then the undatable one.
  EXPECT_TRUE(Shows("C:\\PCB\\MAIN\\CALLER1 line 5:"));
  EXPECT_TRUE(Shows("  AB-CD-EF (12:32) (3) RAY COOK"));
  EXPECT_EQ(bytes, Log());
  ExpectNoSideFiles();
}

// --keep-undatable: the call whose date cannot be read is kept whole where it is, its first
// record listed by its number, and the calls around it are judged.
TEST_F(CallerPurgeTest, KeepUndatableKeepsTheCallWithAnUnreadableDateWhole) {
  const std::string undatable = CallerRecord("AB-CD-EF (12:32) (3) RAY COOK") + CallerSeparator();
  board_.Write(kLog, Call(1) + Call(40) + undatable + Call(2));
  tc_.ctx.mode.keepUndatable = true;
  EXPECT_EQ(10, Purge("CALLDAYS:1:30").exitCode);
  EXPECT_EQ(CallerSeparator() + Call(1) + undatable + Call(2), Log());
  EXPECT_EQ(CallerSeparator() + Call(40), Archived());
  EXPECT_TRUE(tc_.Reported("Undatable, kept > line 9: AB-CD-EF (12:32) (3) RAY COOK"));
}

TEST_F(CallerPurgeTest, AnEmptyLine30SaysTheBoardKeepsNoCallerLog) {
  auto spec = testing::StandardPcbDat();
  spec.lines[30] = "";
  board_.WritePcbDat(spec);
  EXPECT_EQ(EngineOutcome::kBoardFileMissing, Purge("CALLDAYS:1:30").outcome);
  EXPECT_NE(std::string::npos,
            board_.Read("C:\\PCB\\LORVANT.ERR")
                .find("PCBoard.dat line 30 names no caller log: the board keeps no caller log"));
  ExpectNoSideFiles();
}

TEST_F(CallerPurgeTest, ArgumentsAreCheckedBeforeAnyFile) {
  board_.Write(kLog, Call(40));
  for (const char* argument : {"CALLDAYS:30", "CALLDAYS:1:364", "CALLDAYS:1:0", "CALLNAME:1: "}) {
    EXPECT_EQ(EngineOutcome::kArgumentRejected, Purge(argument).outcome) << argument;
  }
  EXPECT_NE(std::string::npos, tc_.Text(1).find("Lorvantool v1.0   Purge Caller(x) Log"));
  EXPECT_EQ(Call(40), Log());
  ExpectNoSideFiles();
}

TEST_F(CallerPurgeTest, AMissingLogIsNoticedAndNothingIsWritten) {
  EXPECT_EQ(EngineOutcome::kBoardFileMissing, Purge("CALLDAYS:1:30").outcome);
  ExpectNoSideFiles();
  EXPECT_NE(std::string::npos,
            board_.Read("C:\\PCB\\LORVANT.ERR").find("File not found: C:\\PCB\\MAIN\\CALLER1"));
}

TEST_F(CallerPurgeTest, APcbDatWithoutTheNodeLinesIsAnOutOfRangeError) {
  auto spec = testing::StandardPcbDat();
  spec.lineCount = 89;
  board_.WritePcbDat(spec);
  board_.Write(kLog, Call(40));
  EXPECT_EQ(9, Purge("CALLDAYS:1:30").exitCode);
  EXPECT_EQ(Call(40), Log());
}

TEST_F(CallerPurgeTest, RealBoardFilesPurgeTheLogTheBoardWrites) {
  const std::string dir = testing::RealDataDir() + "/";
  if (dir == "/") GTEST_SKIP() << "no real board files beside the source tree";
  struct Case {
    const char* file;
    const char* log;
    const char* archived;
  } cases[] = {
      {"PCBOARD_test_nonet_ctrlz.DAT", "D:\\PCB\\MAIN\\CLR", "CLR.OLD"},
      {"PCBOARD_saltair_349lines.DAT", "D:\\PCB\\MAIN\\CLR1", "CLR1.OLD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    BoardFixture board;
    board.WriteInstallation();
    testing::TestContext tc;
    board.Configure(tc.ctx);
    tc.clock.SetDate(kToday);
    board.Write("C:\\PCB\\PCBOARD.DAT", testing::ReadHostFile(dir + c.file));
    // Without a network the board writes no node word.
    const std::string kept = Call(1, "RAY COOK", 0), purged = Call(40, "RAY COOK", 0);
    board.Write(c.log, kept + purged);
    int16_t node = 0;
    auto code = testing::ExitCodeOf(
        [&] { return PurgeCallerLog(tc.ctx, "CALLDAYS:1:30", node, PurgeMode::kByDays); });
    EXPECT_EQ(10, code);
    EXPECT_EQ(CallerSeparator() + kept, board.Read(c.log));
    auto entries = testing::ZipEntries(board.Host("C:\\LOR\\1222LOG.001"));
    EXPECT_EQ(CallerSeparator() + purged, entries[c.archived]);
  }
}

}  // namespace
}  // namespace lorvant
