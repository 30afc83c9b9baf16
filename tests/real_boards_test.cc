// The real PCBoard.dat files of four boards, as stored (LF) and as PCBoard writes them
// (CR LF), each purged with every command: every purge finds the log that board writes,
// under the name DOS gives it, purges it byte for byte right, names its side files and its
// archive entry after it, and leaves every other log of the board as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/dispatch.h"
#include "restore/restore.h"
#include "scan/caller_purge.h"
#include "scan/download_purge.h"
#include "support/board_fixture.h"
#include "support/screen_text.h"
#include "support/test_context.h"
#include "support/text_lines.h"

namespace lorvant {
namespace {

using testing::BoardFixture;
using testing::CallBlock;
using testing::CallerSeparator;
using testing::DownloadLine;
using testing::JoinLines;
using testing::ShiftDate;
using testing::ShortDate;
using testing::WithCrLf;

constexpr const char* kToday = "12-22-2026";
constexpr const char* kTextArchive = "C:\\LOR\\1222TXT.001";
constexpr const char* kCallArchive = "C:\\LOR\\1222LOG.001";

struct Sample {
  const char* file;
  bool network;             // line 90: each node writes a log of its own
  const char* callerLog1;   // the log of node 1 ...
  const char* callerLog2;   // ... and of node 2, as DOS names them on the host
  const char* downloadLog;  // "" where line 46 names none
};

const Sample kSamples[] = {
    {"PCBOARD_test_nonet_ctrlz.DAT", false, "D:\\PCB\\MAIN\\CLR", "D:\\PCB\\MAIN\\CLR", ""},
    {"PCBOARD_saltair_349lines.DAT", true, "D:\\PCB\\MAIN\\CLR1", "D:\\PCB\\MAIN\\CLR2",
     "F:\\DOWNLOAD.TXT"},
    {"PCBOARD_saltair_cp437.DAT", true, "D:\\PCB\\MAIN\\CLR1", "D:\\PCB\\MAIN\\CLR2",
     "F:\\DOWNLOAD.TXT"},
    // Line 46 is D:\TEST\PCB\MAIN\DOWNLOAD., which DOS makes the file DOWNLOAD.
    {"PCBOARD_fidoutil_net_node1.DAT", true, "D:\\TEST\\PCB\\MAIN\\CALLER1",
     "D:\\TEST\\PCB\\MAIN\\CALLER2", "D:\\TEST\\PCB\\MAIN\\DOWNLOAD"},
};

// Every command purges the same entry of its log: the old one of JOHN DOE and OLD.ZIP.
const char* const kCommands[] = {
    "TEXTDAYS:30",         "TEXTNAME:JOHN DOE", "TEXTFILE:OLD.ZIP",    "CALLDAYS:1:30",
    "CALLNAME:1:JOHN DOE", "CALLDAYS:2:30",     "CALLNAME:0:JOHN DOE",
};

std::string KeptLine() { return DownloadLine("RAY COOK", kToday, "NEW.ZIP"); }
std::string PurgedLine() { return DownloadLine("JOHN DOE", ShiftDate(kToday, -50), "OLD.ZIP"); }
// The calls of a node; a board without a network writes no node word.
std::string KeptCall(int node) {
  return CallBlock(ShortDate(ShiftDate(kToday, -1)), "RAY COOK", node);
}
std::string PurgedCall(int node) {
  return CallBlock(ShortDate(ShiftDate(kToday, -40)), "JOHN DOE", node);
}

std::string FileName(const std::string& dosPath) { return dosPath.substr(dosPath.rfind('\\') + 1); }
std::string Folder(const std::string& dosPath) { return dosPath.substr(0, dosPath.rfind('\\')); }

// The logs of the board, DOS path -> bytes.
std::map<std::string, std::string> BoardLogs(const Sample& sample) {
  std::map<std::string, std::string> logs;
  const int word1 = sample.network ? 1 : 0, word2 = sample.network ? 2 : 0;
  logs[sample.callerLog1] = KeptCall(word1) + PurgedCall(word1);
  if (sample.network) logs[sample.callerLog2] = KeptCall(word2) + PurgedCall(word2);
  if (*sample.downloadLog) logs[sample.downloadLog] = JoinLines({PurgedLine(), KeptLine()});
  return logs;
}

// What a command does to the board: the log it purges ("" when the board has none), the logs
// afterwards, and the archive with its one entry.
struct Outcome {
  std::string target;
  std::map<std::string, std::string> logs;
  std::string archive;
  std::map<std::string, std::string> archived;
};

Outcome ExpectedOutcome(const Sample& sample, const std::string& command) {
  Outcome out;
  out.logs = BoardLogs(sample);
  const bool text = command.starts_with("TEXT");
  // One node record: every node number purges the log that line 30 and line 91 of its
  // PCBoard.dat name (node 1's on these boards); node 2's log stays as it was.
  out.target = text ? sample.downloadLog : sample.callerLog1;
  if (out.target.empty()) return out;
  const int word = sample.network ? 1 : 0;
  const std::string name = FileName(out.target);
  if (text) {
    out.logs[out.target] = JoinLines({KeptLine()});
    out.archive = kTextArchive;
    out.archived[name.substr(0, name.find('.')) + ".OLD"] = JoinLines({PurgedLine()});
  } else {
    out.logs[out.target] = CallerSeparator() + KeptCall(word);
    out.archive = kCallArchive;
    out.archived[name + ".OLD"] = CallerSeparator() + PurgedCall(word);
  }
  return out;
}

std::optional<int> RunCommand(ProgramContext& ctx, const std::string& command) {
  return testing::ExitCodeOf([&] {
    if (command.starts_with("TEXT")) {
      return PurgeDownloadList(ctx, command, MatchCommand(command)->mode);
    } else {
      int16_t nodeNumber = 0;
      return PurgeCallerLog(ctx, command, nodeNumber, MatchCommand(command)->mode);
    }
  });
}

class RealBoardsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (testing::RealDataDir().empty()) {
      GTEST_SKIP() << "no real board files beside the source tree";
    }
  }
};

TEST_F(RealBoardsTest, EveryCommandPurgesTheLogTheBoardWritesAndNoOther) {
  for (const Sample& sample : kSamples) {
    const std::string stored = testing::ReadHostFile(testing::RealDataDir() + "/" + sample.file);
    for (const std::string& pcbDat : {stored, WithCrLf(stored)}) {
      for (const std::string command : kCommands) {
        SCOPED_TRACE(std::string(sample.file) + (pcbDat == stored ? " LF " : " CR LF ") + command);
        BoardFixture board;
        board.WriteInstallation();
        board.Write("C:\\PCB\\PCBOARD.DAT", pcbDat);
        for (const auto& [path, bytes] : BoardLogs(sample)) board.Write(path, bytes);
        testing::TestContext tc;
        board.Configure(tc.ctx);
        tc.clock.SetDate(kToday);

        const std::optional<int> code = RunCommand(tc.ctx, command);
        const Outcome expected = ExpectedOutcome(sample, command);
        for (const auto& [path, bytes] : expected.logs) EXPECT_EQ(bytes, board.Read(path)) << path;
        if (expected.target.empty()) {
          // A board that keeps no transfer log: nothing to purge, nothing made.
          EXPECT_NE(10, code);
          EXPECT_FALSE(board.Exists(kTextArchive));
          continue;
        }
        EXPECT_EQ(10, code);
        EXPECT_EQ(expected.archived, testing::ZipEntries(board.Host(expected.archive)));
        // No side file is left beside the log, nor anything else the purge made there.
        std::vector<std::string> names;
        for (const auto& [path, bytes] : expected.logs) {
          if (Folder(path) == Folder(expected.target)) names.push_back(FileName(path));
        }
        EXPECT_EQ(names, board.List(Folder(expected.target)));
      }
    }
  }
}

// What a restore of the purge's archive gives back: the Download.txt as it was (its lines in
// time order, CR LF); a caller log in the purge's form, its calls in time order (the board's
// logs here start without a separator and hold the older call last).
std::map<std::string, std::string> RestoredLogs(const Sample& sample, const std::string& target) {
  std::map<std::string, std::string> logs = BoardLogs(sample);
  if (target == sample.downloadLog) return logs;
  const bool node2 = target == sample.callerLog2 && sample.network;
  const int word = !sample.network ? 0 : node2 ? 2 : 1;
  logs[target] = CallerSeparator() + PurgedCall(word) + KeptCall(word);
  return logs;
}

TEST_F(RealBoardsTest, EveryPurgeIsTakenBackIntoTheLogItCameFrom) {
  for (const Sample& sample : kSamples) {
    const std::string pcbDat =
        WithCrLf(testing::ReadHostFile(testing::RealDataDir() + "/" + sample.file));
    for (const std::string command : kCommands) {
      const Outcome expected = ExpectedOutcome(sample, command);
      if (expected.target.empty()) continue;
      SCOPED_TRACE(std::string(sample.file) + " " + command);
      BoardFixture board;
      board.WriteInstallation();
      board.Write("C:\\PCB\\PCBOARD.DAT", pcbDat);
      for (const auto& [path, bytes] : BoardLogs(sample)) board.Write(path, bytes);
      {
        testing::TestContext tc;
        board.Configure(tc.ctx);
        tc.clock.SetDate(kToday);
        ASSERT_EQ(10, RunCommand(tc.ctx, command));
      }
      testing::TestContext tc;
      board.Configure(tc.ctx);
      tc.clock.SetDate(kToday);
      const std::string archive = FileName(expected.archive);
      std::string message;
      EXPECT_EQ(10, testing::ExitCodeOf([&] { return RestoreArchive(tc.ctx, archive); }, &message))
          << message << testing::ScreenText(tc.grid(), 1, 25);
      for (const auto& [path, bytes] : RestoredLogs(sample, expected.target)) {
        EXPECT_EQ(bytes, board.Read(path)) << path;
      }
    }
  }
}

}  // namespace
}  // namespace lorvant
