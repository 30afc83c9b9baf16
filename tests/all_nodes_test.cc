// lorpurge --all-nodes, run as the real program on a board of three node records: every node
// is tried in turn, each with its own account and summary line; a node whose log is missing
// stops with 4 while the others go on, and two nodes whose logs are one file purge it once.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/board_fixture.h"
#include "support/host_files.h"
#include "support/purge_process.h"
#include "support/text_lines.h"
#include "system/exit_codes.h"

namespace lorvant {
namespace {

namespace fs = std::filesystem;
using testing::BoardFixture;
using testing::CallBlock;
using testing::CallerSeparator;
using testing::Lines;
using testing::ShiftDate;
using testing::ShortDate;

std::vector<std::string> SummaryLines(const std::string& account) {
  std::vector<std::string> found;
  for (const std::string& line : Lines(account)) {
    if (line.rfind("lorpurge: time=", 0) == 0) found.push_back(line);
  }
  return found;
}

class AllNodesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (testing::FakeTimeLibrary().empty()) GTEST_SKIP() << "libfaketime is not installed";
    // Node 1: C:\PCB, a network board, its log CALLER1. Node 2: C:\PCB2, the same board's
    // CALLER2, which does not exist yet. Node 3: C:\PCB3, whose PCBoard.dat names CALLER1
    // itself (no network): the log of node 1 once more.
    testing::InstallationSpec install;
    install.moreNodeDirs = {"C:\\PCB2", "C:\\PCB3"};
    board_.WriteInstallation(install);
    board_.WritePcbDat();
    testing::PcbDatSpec second = testing::StandardPcbDat();
    second.lines[91] = "2";  // node 2's own PCBoard.dat: its number on the network
    board_.WritePcbDat(second, "C:\\PCB2\\PCBOARD.DAT");
    testing::PcbDatSpec third = testing::StandardPcbDat();
    third.lines[30] = "C:\\PCB\\MAIN\\CALLER1";
    third.lines[90] = "0";
    board_.WritePcbDat(third, "C:\\PCB3\\PCBOARD.DAT");
    const auto day = [](int ago) { return ShortDate(ShiftDate(testing::kFakeToday, -ago)); };
    board_.Write(BoardFixture::kCallerLog,
                 CallerSeparator() + CallBlock(day(90), "JOHN DOE") + CallBlock(day(2), "ANN LEE"));
  }

  std::string Run(const std::vector<std::string>& arguments, int& code) {
    std::vector<std::string> env = board_.Env().Entries();
    env.push_back("LC_ALL=C");
    const std::string out = board_.root() + ".account";
    testing::PurgeProcess run(env, arguments, out);
    code = run.Wait();
    std::string account = testing::ReadHostFile(out);
    fs::remove(out);
    return account;
  }

  BoardFixture board_;
};

TEST_F(AllNodesTest, EveryNodeIsTriedAndASharedLogIsPurgedOnce) {
  const auto day = [](int ago) { return ShortDate(ShiftDate(testing::kFakeToday, -ago)); };
  int code = -1;
  const std::string account = Run({"--all-nodes", "/CallDays:1:30"}, code);
  EXPECT_EQ(code, kExitBoardFileMissing) << "the first failing node's code\n" << account;
  const std::vector<std::string> summaries = SummaryLines(account);
  ASSERT_EQ(summaries.size(), 2u) << account;
  EXPECT_NE(summaries[0].find("command=/CallDays:1:30"), std::string::npos) << summaries[0];
  EXPECT_NE(summaries[0].find("log=C:\\PCB\\MAIN\\CALLER1 "), std::string::npos) << summaries[0];
  EXPECT_NE(summaries[0].find("purged=4"), std::string::npos) << summaries[0];
  EXPECT_NE(summaries[0].find(" exit=10"), std::string::npos) << summaries[0];
  EXPECT_NE(summaries[1].find("command=/CallDays:2:30"), std::string::npos) << summaries[1];
  EXPECT_NE(summaries[1].find("log=C:\\PCB\\MAIN\\CALLER2 "), std::string::npos) << summaries[1];
  EXPECT_NE(summaries[1].find(" exit=4"), std::string::npos) << summaries[1];
  EXPECT_NE(account.find("Node 3: C:\\PCB\\MAIN\\CALLER1 is the log of a node before it"),
            std::string::npos)
      << account;
  // Purged once: one archive, the log with the young call only.
  EXPECT_EQ(board_.Read(BoardFixture::kCallerLog),
            CallerSeparator() + CallBlock(day(2), "ANN LEE"));
  EXPECT_TRUE(board_.Exists("C:\\LOR\\1221LOG.001"));
  EXPECT_FALSE(board_.Exists("C:\\LOR\\1221LOG.002"));
  EXPECT_FALSE(board_.Exists("C:\\PCB\\MAIN\\CALLER2"));
}

// Node 2's log a hard link of node 1's: a purge would rename its new log over one name and
// leave the other on the old file, purged entries and all, for the next run to purge again
// (and node 2 writing to a file of its own). The log is refused with an exit code of its own,
// naming its count of names and the node whose log is the same file; nothing is changed.
TEST_F(AllNodesTest, ALogWithTwoNamesIsRefusedNamingTheNodeWhoseLogIsTheSameFile) {
  fs::create_hard_link(board_.Host(BoardFixture::kCallerLog),
                       board_.Host("C:\\PCB\\MAIN\\CALLER2"));
  const std::string before = board_.Read(BoardFixture::kCallerLog);
  int code = -1;
  const std::string account = Run({"--all-nodes", "/CallDays:1:30"}, code);
  EXPECT_EQ(code, kExitLogHasOtherNames) << account;
  EXPECT_NE(account.find("Log not purged: C:\\PCB\\MAIN\\CALLER1 has 2 names (hard links)"),
            std::string::npos)
      << account;
  EXPECT_NE(account.find("the same file is the log of node 2 (C:\\PCB\\MAIN\\CALLER2)"),
            std::string::npos)
      << account;
  EXPECT_EQ(board_.Read(BoardFixture::kCallerLog), before);
  EXPECT_TRUE(
      fs::equivalent(board_.Host(BoardFixture::kCallerLog), board_.Host("C:\\PCB\\MAIN\\CALLER2")))
      << "the two names were split";
  EXPECT_FALSE(board_.Exists("C:\\LOR\\1221LOG.001"));
  // Without --all-nodes the same: the count of names, and nothing changed.
  const std::string alone = Run({"/CallDays:1:30"}, code);
  EXPECT_EQ(code, kExitLogHasOtherNames) << alone;
  EXPECT_EQ(board_.Read(BoardFixture::kCallerLog), before);
}

TEST_F(AllNodesTest, SkipMissingNamesTheNodeWithoutItsLogAndTheOthersDecideTheCode) {
  int code = -1;
  const std::string account = Run({"--all-nodes", "--skip-missing", "/CallDays:1:30"}, code);
  EXPECT_EQ(code, kExitPurged) << account;
  const std::vector<std::string> summaries = SummaryLines(account);
  ASSERT_EQ(summaries.size(), 1u) << account;
  EXPECT_NE(summaries[0].find("command=/CallDays:1:30"), std::string::npos) << summaries[0];
  EXPECT_NE(account.find("Node 2: C:\\PCB\\MAIN\\CALLER2 does not exist (host path: "),
            std::string::npos)
      << account;
  EXPECT_NE(account.find("skipped (--skip-missing)"), std::string::npos) << account;
  // Skipped, not failed: no missing-file notice and no entry of a stop.
  EXPECT_EQ(account.find("missing or empty"), std::string::npos) << account;
  EXPECT_EQ(account.find("File not found"), std::string::npos) << account;
  EXPECT_TRUE(board_.Exists("C:\\LOR\\1221LOG.001"));
  // Without --all-nodes the option is a usage error, before anything is read.
  const std::string alone = Run({"--skip-missing", "/CallDays:2:30"}, code);
  EXPECT_EQ(code, kExitUsage) << alone;
}

TEST_F(AllNodesTest, WithEveryLogThereTheRunEndsWith10) {
  const auto day = [](int ago) { return ShortDate(ShiftDate(testing::kFakeToday, -ago)); };
  board_.Write("C:\\PCB\\MAIN\\CALLER2", CallerSeparator() + CallBlock(day(5), "RAY COOK", 2));
  int code = -1;
  // A dry run first: every node judged, nothing changed, exit 0.
  const std::string node2 = board_.Read("C:\\PCB\\MAIN\\CALLER2");
  const std::string dry = Run({"-n", "--all-nodes", "/CallName:9:RAY COOK"}, code);
  EXPECT_EQ(code, kExitNothingDone) << dry;
  EXPECT_EQ(SummaryLines(dry).size(), 2u) << dry;
  EXPECT_EQ(board_.Read("C:\\PCB\\MAIN\\CALLER2"), node2);
  EXPECT_FALSE(board_.Exists("C:\\LOR\\1221LOG.001"));
  const std::string account = Run({"--all-nodes", "/CallName:9:RAY COOK"}, code);
  EXPECT_EQ(code, kExitPurged) << account;
  ASSERT_EQ(SummaryLines(account).size(), 2u) << account;
  EXPECT_EQ(board_.Read("C:\\PCB\\MAIN\\CALLER2"), CallerSeparator());
}

TEST_F(AllNodesTest, ATextCommandIsAUsageError) {
  const std::string log = board_.Read(BoardFixture::kCallerLog);
  for (const char* command : {"/TextDays:30", "/TextName:JOHN DOE", ""}) {
    int code = -1;
    std::vector<std::string> args = {"--all-nodes"};
    if (*command != '\0') args.push_back(command);
    const std::string account = Run(args, code);
    EXPECT_EQ(code, kExitUsage) << command << "\n" << account;
    EXPECT_EQ(board_.Read(BoardFixture::kCallerLog), log);
    EXPECT_FALSE(board_.Exists("C:\\LOR\\LORVANT.LCK")) << command;
  }
}

}  // namespace
}  // namespace lorvant
