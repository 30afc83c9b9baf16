/*
 * Builds surveyed boards in memory and checks what the setup report makes of them. Surveyed turns
 * a log state into the fields of a surveyed file, Board puts such files under each node's
 * directory, and Runs flattens the result of FirstRuns into one string to compare. Other tests
 * look at UnplacedFiles and at the text of PrintSetupReport.
 */
#include "install/setup_report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace lorvant {
namespace {

using ::testing::HasSubstr;

// A surveyed log in one of the states the survey tells apart.
enum class Log { kThere, kEmpty, kMissing, kUnplaced, kNone };

SurveyedFile Surveyed(Log state, const std::string& name) {
  SurveyedFile file;
  file.name = state == Log::kNone ? "" : name;
  // Present without exists is a log that is there but holds no lines: no run of its own is
  // proposed for it, yet it needs no --skip-missing.
  file.present = state == Log::kThere || state == Log::kEmpty;
  file.exists = state == Log::kThere;
  if (state == Log::kUnplaced) file.fault = "not mapped";
  // The empty name keeps such a log out of UnplacedFiles; the fault keeps it out of the first
  // runs.
  if (state == Log::kNone) file.fault = "PCBoard.dat names no file there";
  if (file.fault.empty()) file.hostPath = "/host/" + name;
  return file;
}

// A board whose node n has board directory C:\Nn, with Download.txt in the state given (record
// 1's) and each node's caller log in its own.
SetupBoard Board(Log download, const std::vector<Log>& callers) {
  SetupBoard board;
  for (std::size_t n = 0; n < callers.size(); ++n) {
    const std::string dir = "C:\\N" + std::to_string(n + 1);
    board.records.push_back(dir);
    BoardSurvey& survey = board.surveys[dir];
    survey.pcbDat = Surveyed(Log::kThere, dir + "\\PCBOARD.DAT");
    // FirstRuns picks logs by index, so the order here must match kSurveyedDownloadLog and
    // kSurveyedCallerLog.
    survey.logs = {Surveyed(download, "C:\\PCB\\DOWNLOAD.TXT"),
                   Surveyed(callers[n], dir + "\\CALLER" + std::to_string(n + 1))};
  }
  return board;
}

std::string Runs(const SetupBoard& board) {
  std::string text;
  for (const FirstRun& run : FirstRuns(board)) {
    text += (text.empty() ? "" : " | ") + run.command.substr(run.command.find('-')) + " (" +
            run.purges + ")";
  }
  return text;
}

TEST(SetupReportTest, FirstRunsAreOnlyThoseThatRunOnTheBoardAsFound) {
  using enum Log;
  struct Case {
    Log download;
    std::vector<Log> callers;
    std::string runs;
  };
  // A caller log that cannot be placed rules out --all-nodes, while a missing one only adds
  // --skip-missing. With missing, there, missing, the single-node run goes to node 2, the first
  // whose log holds lines, and nodes 1 and 3 are named as having none.
  const Case cases[] = {
      {kThere,
       {kThere},
       "--dry-run /TextDays:90 (Download.txt) | --dry-run /CallDays:1:30 (the caller log)"},
      {kMissing, {kThere}, "--dry-run /CallDays:1:30 (the caller log)"},
      {kThere, {kMissing}, "--dry-run /TextDays:90 (Download.txt)"},
      {kEmpty, {kEmpty}, ""},
      {kUnplaced, {kUnplaced}, ""},
      {kNone, {kThere}, "--dry-run /CallDays:1:30 (the caller log)"},
      {kMissing,
       {kThere, kThere, kMissing},
       "--dry-run /CallDays:1:30 (node 1's caller log) | --dry-run --all-nodes --skip-missing "
       "/CallDays:1:30 (every node's caller log that is there (node 3 has none yet))"},
      {kMissing,
       {kMissing, kThere, kMissing},
       "--dry-run /CallDays:2:30 (node 2's caller log) | --dry-run --all-nodes --skip-missing "
       "/CallDays:1:30 (every node's caller log that is there (nodes 1 and 3 have none yet))"},
      {kThere,
       {kThere, kEmpty, kThere},
       "--dry-run /TextDays:90 (Download.txt) | --dry-run /CallDays:1:30 (node 1's caller log) | "
       "--dry-run --all-nodes /CallDays:1:30 (every node's caller log)"},
      {kMissing, {kThere, kUnplaced}, "--dry-run /CallDays:1:30 (node 1's caller log)"},
      {kMissing, {kEmpty, kEmpty}, ""},
      {kMissing, {kMissing, kMissing}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.runs, Runs(Board(c.download, c.callers)))
        << ::testing::PrintToString(c.callers.size()) << " nodes";
  }
}

TEST(SetupReportTest, NodesThatShareABoardDirectoryShareItsCallerLog) {
  SetupBoard board = Board(Log::kMissing, {Log::kThere});
  // Both records now point at the one survey Board made for C:\N1; a directory without a survey
  // would make the lookup throw.
  board.records = {"C:\\N1", "C:\\N1"};
  EXPECT_EQ(
      "--dry-run /CallDays:1:30 (node 1's caller log) | --dry-run --all-nodes /CallDays:1:30 "
      "(every node's caller log)",
      Runs(board));
}

TEST(SetupReportTest, UnplacedFilesAreNamedOnceAndALogTheBoardDoesNotKeepIsNotAmongThem) {
  // Both nodes survey the same download log, which must come out once; node 2's caller log has no
  // name and is left out.
  SetupBoard board = Board(Log::kUnplaced, {Log::kUnplaced, Log::kNone});
  EXPECT_EQ((std::vector<std::string>{"C:\\PCB\\DOWNLOAD.TXT", "C:\\N1\\CALLER1"}),
            UnplacedFiles(board));
}

TEST(SetupReportTest, SaysWhatEachFileIsAndWhereLorpurgeFindsIt) {
  // One log is empty and the other missing, so there is no run to offer and the last check finds
  // its message.
  const SetupBoard board = Board(Log::kEmpty, {Log::kMissing});
  std::ostringstream out;
  Host host;
  host.env = Environment({"LORVANT_DRIVES=C=/srv/c"});
  PrintSetupReport(out, host, "/srv/lor", true, board);
  EXPECT_THAT(out.str(), HasSubstr("/host/C:\\PCB\\DOWNLOAD.TXT (there, empty)\n"));
  EXPECT_THAT(out.str(), HasSubstr("/host/C:\\N1\\CALLER1 (missing)\n"));
  EXPECT_THAT(out.str(), HasSubstr("  export LORVANT_DRIVES='C=/srv/c'\n"));
  EXPECT_THAT(out.str(), HasSubstr("No first run to try yet"));
}

}  // namespace
}  // namespace lorvant
