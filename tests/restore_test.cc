// lorpurge --restore, run as the real program: each of the five commands purges a generated
// log in time order, and the restore of its archive gives back the log byte for byte, with
// what was appended in between (and while the restore ran) after it. Archives that are
// damaged, foreign, restored already or whose log is gone are refused with nothing changed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/board_fixture.h"
#include "support/host_files.h"
#include "support/node_process.h"
#include "support/purge_process.h"
#include "support/text_lines.h"
#include "system/exit_codes.h"

namespace lorvant {
namespace {

namespace fs = std::filesystem;
using testing::BoardFixture;
using testing::CallerRecord;
using testing::CallerSeparator;
using testing::DownloadLine;
using testing::Lines;
using testing::ReadHostFile;
using testing::ShiftDate;
using testing::ShortDate;

constexpr const char* kToday = testing::kFakeToday;
const char* const kUsers[] = {"JOHN DOE", "RAY COOK", "ANN LEE"};
const char* const kFiles[] = {"OLD.ZIP", "NEW.ZIP", "ARJ241.EXE"};

// "HH:MM" of entry i: every entry of a day at its own minute.
std::string TimeOf(int i) {
  char text[6];
  std::snprintf(text, sizeof text, "%02d:%02d", 8 + i % 12, (i * 7) % 60);
  return text;
}

// count lines from daysAgo days back, one day apart, oldest first.
std::string DownloadLog(int count, int daysAgo) {
  std::string log;
  for (int i = 0; i < count; ++i) {
    log += DownloadLine(kUsers[i % 3], ShiftDate(kToday, i - daysAgo), kFiles[(i / 2) % 3],
                        TimeOf(i)) +
           "\r\n";
  }
  return log;
}

std::string Call(const std::string& date, const std::string& time, const std::string& name,
                 int records) {
  std::string block =
      CallerRecord(ShortDate(date) + " (" + time + ") (1) " + name + " (14400E) (G) JACKSON, TN");
  for (int r = 0; r < records; ++r)
    block += CallerRecord("      Minutes Used: " + std::to_string(r));
  return block + CallerRecord(ShortDate(date) + " (" + time + ") (1) " + name + " Off Normally") +
         CallerSeparator();
}

// The caller log as the board writes it: its separator, then the calls.
std::string CallerLog(int count, int daysAgo, bool separator = true) {
  std::string log = separator ? CallerSeparator() : std::string();
  for (int i = 0; i < count; ++i) {
    log += Call(ShiftDate(kToday, i - daysAgo), TimeOf(i), kUsers[i % 3], i % 4);
  }
  return log;
}

std::string SummaryField(const std::string& account, const std::string& key) {
  const auto lines = Lines(account);
  if (lines.empty()) return "";
  const std::string& last = lines.back();
  const std::size_t at = last.find(" " + key + "=");
  if (at == std::string::npos) return "";
  const std::size_t start = at + key.size() + 2;
  return last.substr(start, last.find(' ', start) - start);
}

struct Command {
  const char* name;
  const char* command;
  bool callerLog;
};

class RestoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (testing::FakeTimeLibrary().empty()) GTEST_SKIP() << "libfaketime is not installed";
    board_.WriteStandardBoard();
  }

  std::string Run(const std::vector<std::string>& arguments, int& code) {
    std::vector<std::string> env = board_.Env().Entries();
    env.push_back("LC_ALL=C");
    const std::string out = fs::path(board_.root()).parent_path() /
                            (fs::path(board_.root()).filename().string() + ".account");
    testing::PurgeProcess run(env, arguments, out);
    code = run.Wait();
    std::string account = ReadHostFile(out);
    fs::remove(out);
    return account;
  }

  // Purges with command; the archive it made, as the summary names it.
  std::string Purge(const std::string& command) {
    int code = -1;
    const std::string account = Run({command}, code);
    EXPECT_EQ(code, kExitPurged) << account;
    return SummaryField(account, "archive");
  }

  const char* LogName(bool callerLog) const {
    return callerLog ? BoardFixture::kCallerLog : BoardFixture::kDownloadTxt;
  }

  BoardFixture board_;
};

class RoundTripTest : public RestoreTest, public ::testing::WithParamInterface<Command> {
 protected:
  std::string Original() const {
    return GetParam().callerLog ? CallerLog(60, 59) : DownloadLog(60, 59);
  }
  // What the board writes after the purge: entries of today, later than any before.
  std::string Appended() const {
    return GetParam().callerLog
               ? Call(kToday, "23:10", "NEW CALLER", 1) + Call(kToday, "23:40", "JOHN DOE", 0)
               : DownloadLine("NEW USER", kToday, "A.ZIP", "23:10") + "\r\n" +
                     DownloadLine("JOHN DOE", kToday, "OLD.ZIP", "23:40") + "\r\n";
  }
};

TEST_P(RoundTripTest, PurgeThenRestoreGivesTheOriginalBytes) {
  const char* log = LogName(GetParam().callerLog);
  board_.Write(log, Original());
  const std::string archive = Purge(GetParam().command);
  ASSERT_NE(archive, "-");
  ASSERT_NE(board_.Read(log), Original()) << "the purge took nothing";
  const std::string name = archive.substr(archive.rfind('\\') + 1);
  int code = -1;
  const std::string account = Run({"--restore", name}, code);
  EXPECT_EQ(code, kExitPurged) << account;
  EXPECT_EQ(board_.Read(log), Original()) << account;
  EXPECT_EQ(SummaryField(account, "command"), "--restore");
  EXPECT_EQ(SummaryField(account, "exit"), "10");
  EXPECT_TRUE(board_.Exists(archive)) << "the archive stays";
  EXPECT_FALSE(board_.Exists(std::string(log).substr(0, std::string(log).rfind('.')) + ".NEW"));
  const std::string restored = board_.Read("C:\\LOR\\RESTORED");
  EXPECT_EQ(restored.rfind(name + " ", 0), 0u) << restored;
  std::cout << "[ restore  ] " << GetParam().command << ": " << SummaryField(account, "restored")
            << " entries put back, " << Original().size() << " bytes as before the purge\n";
}

TEST_P(RoundTripTest, WhatWasAppendedBetweenPurgeAndRestoreFollowsTheOriginal) {
  const char* log = LogName(GetParam().callerLog);
  board_.Write(log, Original());
  const std::string archive = Purge(GetParam().command);
  ASSERT_NE(archive, "-");
  board_.Write(log, board_.Read(log) + Appended());
  int code = -1;
  // The archive by its host path this time.
  const std::string account = Run({"--restore", board_.Host(archive)}, code);
  EXPECT_EQ(code, kExitPurged) << account;
  EXPECT_EQ(board_.Read(log), Original() + Appended()) << account;

  // Restored once: the second time it is refused, and the log stays as it is.
  const std::string before = board_.Read(log);
  const std::string again = Run({"--restore", board_.Host(archive)}, code);
  EXPECT_EQ(code, kExitUsage) << again;
  EXPECT_NE(again.find("was restored on 12-21-2026"), std::string::npos) << again;
  EXPECT_EQ(board_.Read(log), before);
}

TEST_P(RoundTripTest, DryRunAndListSayWhatWouldGoBackAndChangeNothing) {
  const char* log = LogName(GetParam().callerLog);
  board_.Write(log, Original());
  const std::string archive = Purge(GetParam().command);
  const std::string purged = board_.Read(log);
  int code = -1;
  // The archive by its DOS path this time.
  const std::string account = Run({"--dry-run", "--list", "--restore", archive}, code);
  EXPECT_EQ(code, kExitNothingDone) << account;
  EXPECT_EQ(board_.Read(log), purged);
  EXPECT_FALSE(board_.Exists("C:\\LOR\\RESTORED"));
  const std::string count = SummaryField(account, "restored");
  ASSERT_FALSE(count.empty()) << account;
  std::size_t listed = 0;
  for (const std::string& line : Lines(account)) listed += line.rfind("Restore > ", 0) == 0;
  EXPECT_EQ(std::to_string(listed), count) << account;
  EXPECT_NE(account.find("Would put back " + count + " entries"), std::string::npos) << account;
}

INSTANTIATE_TEST_SUITE_P(FiveCommands, RoundTripTest,
                         ::testing::Values(Command{"TextDays", "/TextDays:30", false},
                                           Command{"TextName", "/TextName:RAY COOK", false},
                                           Command{"TextFile", "/TextFile:OLD.ZIP", false},
                                           Command{"CallDays", "/CallDays:1:30", true},
                                           Command{"CallName", "/CallName:1:JOHN DOE", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A node that appends to the log while the restore runs, one open-write-close per line.
class AppendingNode : public testing::AppendingNode {
 public:
  explicit AppendingNode(const std::string& path)
      : testing::AppendingNode(path, Line, WriteMode::kAppend, std::chrono::microseconds(300)) {}
  // Lines of today at the last minute: later than any entry of the log.
  static std::string Line(int i) {
    return DownloadLine("NODE TWO", kToday, "N" + std::to_string(i) + ".ZIP", "23:59") + "\r\n";
  }
};

// What a writer that still held the old log wrote after the carry-over stopped waiting: kept
// under the old file's second name for the next run (LOG.lorvant-old-PID-N+BYTES).
std::string WaitingForTheNextRun(const std::string& logHost) {
  const fs::path log(logHost);
  const std::string prefix = log.filename().string() + ".lorvant-old-";
  std::string waiting;
  for (const auto& entry : fs::directory_iterator(log.parent_path())) {
    const std::string name = entry.path().filename().string();
    const std::size_t plus = name.rfind('+');
    if (name.rfind(prefix, 0) != 0 || plus == std::string::npos) continue;
    const std::string bytes = ReadHostFile(entry.path().string());
    const std::size_t carried = std::stoul(name.substr(plus + 1));
    if (carried < bytes.size()) waiting += bytes.substr(carried);
  }
  return waiting;
}

TEST_F(RestoreTest, ANodeAppendingDuringTheRestoreLosesNothing) {
  // Ten lines a day over 300 days, in time order, up to two days ago.
  std::string original;
  for (int i = 0; i < 3000; ++i) {
    char time[6];
    std::snprintf(time, sizeof time, "%02d:%02d", 8 + i % 10, i % 60);
    original +=
        DownloadLine(kUsers[i % 3], ShiftDate(kToday, i / 10 - 301), kFiles[i % 3], time) + "\r\n";
  }
  board_.Write(BoardFixture::kDownloadTxt, original);
  const std::string archive = Purge("/TextDays:100");
  const std::string logHost = board_.Host(BoardFixture::kDownloadTxt);
  const std::size_t purgedSize = fs::file_size(logHost);
  AppendingNode node(logHost);
  for (int i = 0; i < 20000 && fs::file_size(logHost) == purgedSize; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  int code = -1;
  const std::string account = Run({"--restore", board_.Host(archive)}, code);
  const int written = node.Stop();
  EXPECT_EQ(code, kExitPurged) << account;
  ASSERT_GT(written, 0);
  // The log as it was before the purge, then every node line once: a line that reached the
  // old file after the carry-over stopped waiting is kept for the next run under the old
  // file's second name, behind later ones.
  const std::string now = board_.Read(BoardFixture::kDownloadTxt);
  EXPECT_EQ(now.substr(0, original.size()), original) << "the restored part is not the original";
  std::vector<std::string> nodeLines =
      Lines(now.substr(std::min(now.size(), original.size())) + WaitingForTheNextRun(logHost));
  std::vector<std::string> expected;
  for (int i = 0; i < written; ++i) expected.push_back(Lines(AppendingNode::Line(i)).front());
  std::sort(nodeLines.begin(), nodeLines.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(nodeLines, expected) << "node lines lost or doubled";
  std::cout << "[ restore  ] " << written << " node lines written around a restore of "
            << SummaryField(account, "restored") << " entries; all in place\n";
}

TEST_F(RestoreTest, RefusedArchivesChangeNothing) {
  board_.Write(BoardFixture::kDownloadTxt, DownloadLog(40, 100));
  const std::string archive = Purge("/TextDays:30");
  const std::string name = archive.substr(archive.rfind('\\') + 1);
  // A damaged copy: one byte of the deflated data changed.
  std::string bytes = board_.Read(archive);
  const std::size_t header = 30 + std::string("DOWNLOAD.OLD").size();
  bytes[header + 10] = static_cast<char>(bytes[header + 10] ^ 0x55);
  board_.Write("C:\\LOR\\1221TXT.002", bytes);
  // A ZIP of someone else's, under a name of ours.
  const std::string zip = board_.root() + "/LOR/1221TXT.003";
  {
    const std::string text = board_.root() + "/LOR/README.TXT";
    testing::WriteHostFile(text, "hello\n");
    ASSERT_EQ(
        std::system(("cd " + board_.root() + "/LOR && zip -q 1221TXT.003 README.TXT").c_str()), 0);
    fs::remove(text);
  }
  struct Case {
    std::string archive;
    std::string says;
  } cases[] = {
      {"1221TXT.009", "Archive not found"},
      {"1221TXT.002", "is damaged"},
      {"1221TXT.003", "is not an archive of lorpurge"},
      {"NOTOURS.ZIP", "is not an archive of lorpurge"},
  };
  const std::string log = board_.Read(BoardFixture::kDownloadTxt);
  for (const Case& c : cases) {
    int code = -1;
    const std::string account = Run({"--restore", c.archive}, code);
    EXPECT_EQ(code, kExitUsage) << c.archive << "\n" << account;
    EXPECT_NE(account.find(c.says), std::string::npos) << c.archive << "\n" << account;
    EXPECT_EQ(board_.Read(BoardFixture::kDownloadTxt), log) << c.archive;
    EXPECT_FALSE(board_.Exists("C:\\LOR\\RESTORED")) << c.archive;
  }
  // The log gone: the missing-board-file stop.
  fs::remove(board_.Host(BoardFixture::kDownloadTxt));
  int code = -1;
  const std::string account = Run({"--restore", name}, code);
  EXPECT_EQ(code, kExitBoardFileMissing) << account;
  EXPECT_FALSE(board_.Exists(BoardFixture::kDownloadTxt));
  EXPECT_FALSE(board_.Exists("C:\\LOR\\RESTORED"));
}

TEST_F(RestoreTest, AReplacementThatFailsTakesTheRecordBackAndLeavesTheLogAsItWas) {
  board_.Write(BoardFixture::kDownloadTxt, DownloadLog(40, 100));
  const std::string original = board_.Read(BoardFixture::kDownloadTxt);
  const std::string archive = Purge("/TextDays:30");
  const std::string purged = board_.Read(BoardFixture::kDownloadTxt);
  // An immutable log cannot be renamed over; its folder still takes the temporary file.
  const std::string log = board_.Host(BoardFixture::kDownloadTxt);
  if (std::system(("chattr +i " + log + " 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "no immutable attribute here (chattr needs root and a file system with it)";
  }
  int code = -1;
  const std::string account = Run({"--restore", board_.Host(archive)}, code);
  std::system(("chattr -i " + log).c_str());
  EXPECT_EQ(code, kExitLogNotReplaced) << account;
  EXPECT_EQ(board_.Read(BoardFixture::kDownloadTxt), purged);
  EXPECT_EQ(board_.Exists("C:\\LOR\\RESTORED") ? board_.Read("C:\\LOR\\RESTORED") : "", "")
      << "the record of a restore that did not happen";
  // Taken back, it is not refused as restored: the next try puts the entries back.
  EXPECT_EQ((Run({"--restore", board_.Host(archive)}, code), code), kExitPurged);
  EXPECT_EQ(board_.Read(BoardFixture::kDownloadTxt), original);
}

TEST_F(RestoreTest, AnArchiveOfALogTheInstallationDoesNotHaveIsRefusedNamingIt) {
  board_.Write(BoardFixture::kCallerLog, CallerLog(20, 100));
  const std::string archive = Purge("/CallDays:1:30");
  // The archive taken to another board, whose caller log is named otherwise.
  testing::PcbDatSpec spec = testing::StandardPcbDat();
  spec.lines[30] = "C:\\PCB\\MAIN\\CLR";
  board_.WritePcbDat(spec);
  int code = -1;
  const std::string account = Run({"--restore", archive.substr(archive.rfind('\\') + 1)}, code);
  EXPECT_EQ(code, kExitUsage) << account;
  EXPECT_NE(account.find("CALLER1.OLD is the side file of no log"), std::string::npos) << account;
}

}  // namespace
}  // namespace lorvant
