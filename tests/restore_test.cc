// lorpurge --restore, run as the real program: each of the five commands purges a generated
// log in time order, and the restore of its archive gives back the log byte for byte, with
// what was appended in between (and while the restore ran) after it. Archives that are
// damaged, foreign, restored already or whose log is gone are refused with nothing changed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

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
#include "support/program_run.h"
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

  // The run with its standard output and error apart.
  testing::ProgramRun RunApart(const std::vector<std::string>& arguments) {
    std::vector<std::string> env = board_.Env().Entries();
    env.insert(env.end(), {"LC_ALL=C", "TERM=dumb", "LD_PRELOAD=" + testing::FakeTimeLibrary(),
                           "FAKETIME=@2026-12-21 10:00:00 x20"});
    std::vector<std::string> argv = {std::string(LORVANT_BINARY_DIR) + "/lorpurge"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return testing::RunProgram(argv, board_.root(), env);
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
  // The restore's screen has a header of its own; the purges' is not its.
  EXPECT_NE(account.find("Lorvantool v1.0   Restore Purged Entries"), std::string::npos) << account;
  EXPECT_EQ(account.find("Purge Caller(x) Log"), std::string::npos) << account;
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

// A ZIP archive of the entries given, name and bytes, as libzip writes it (deflated).
void WriteZip(const std::string& path,
              const std::vector<std::pair<std::string, std::string>>& entries) {
  fs::remove(path);
  int error = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_EXCL, &error);
  ASSERT_NE(za, nullptr) << path;
  for (const auto& [name, bytes] : entries) {
    zip_source_t* source = zip_source_buffer(za, bytes.data(), bytes.size(), 0);
    ASSERT_GE(zip_file_add(za, name.c_str(), source, ZIP_FL_ENC_RAW), 0) << zip_strerror(za);
  }
  ASSERT_EQ(zip_close(za), 0);
}

// The archive's first entry claims size bytes, in its local header and in the directory.
std::string ClaimingSize(std::string bytes, uint32_t size) {
  auto put = [&](std::size_t at) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
  };
  put(22);                                             // the local header's uncompressed size
  put(bytes.find(std::string("PK\x01\x02", 4)) + 24);  // the directory entry's
  return bytes;
}

// The most memory any child of the test has used so far, in KiB.
long LargestChildKiB() {
  struct rusage usage {};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_maxrss;
}

TEST_F(RestoreTest, EntriesThatAPurgeNeverWritesAreRefusedBeforeAnythingIsDone) {
  board_.Write(BoardFixture::kDownloadTxt, DownloadLog(40, 100));
  const std::string archive = Purge("/TextDays:30");
  const std::string purged = testing::ZipEntries(board_.Host(archive)).at("DOWNLOAD.OLD");
  const std::string genuine = board_.Read(archive);
  const std::string home = board_.root() + "/LOR/";
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> entries;  // none: the genuine one altered
    std::string says;
  } cases[] = {
      {"an unended last line",
       {{"DOWNLOAD.OLD", purged + DownloadLine("RAY COOK", ShiftDate(kToday, -40), "X.ZIP")}},
       "has no line end"},
      {"one purge's file stored twice",
       {{"DOWNLOAD.OLD", purged}, {"DOWNLOAD~2.OLD", purged}},
       "hold the same entries"},
      {"a name that would forge a line of RESTORED",
       {{"DOWNLOAD.OLD\r\n1221TXT.005 DOWNLOAD.OLD", purged}},
       "holds a control character"},
      {"a name with a folder part", {{"../DOWNLOAD.OLD", purged}}, "has a folder part"},
      {"a header that claims 2 GiB", {}, "is damaged"},
  };
  const std::string log = board_.Read(BoardFixture::kDownloadTxt);
  int n = 4;
  for (const Case& c : cases) {
    const std::string name = "1221TXT.00" + std::to_string(n++);
    if (c.entries.empty()) {
      testing::WriteHostFile(home + name, ClaimingSize(genuine, 0x80000000u));
    } else {
      WriteZip(home + name, c.entries);
    }
    const testing::ProgramRun run = RunApart({"--restore", name});
    EXPECT_EQ(run.exitCode, kExitUsage) << c.what << "\n" << run.out << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.what << ": on standard error\n"
                                                       << run.err;
    EXPECT_EQ(board_.Read(BoardFixture::kDownloadTxt), log) << c.what;
    EXPECT_FALSE(board_.Exists("C:\\LOR\\RESTORED")) << c.what;
  }
  EXPECT_LT(LargestChildKiB(), 512 * 1024) << "memory allocated on a header's word";
}

TEST_F(RestoreTest, AShortLastRecordOfACallerArchiveIsCompletedAndJoinsNoCall) {
  board_.Write(BoardFixture::kCallerLog, CallerLog(20, 100));
  const std::string archive = Purge("/CallDays:1:30");
  // The archive's entry ends in a record cut short (stray records after its last call).
  std::string entry = testing::ZipEntries(board_.Host(archive)).at("CALLER1.OLD");
  entry += testing::CallerRecord("      STRAY RECORD").substr(0, 20);
  const std::string name = "1221LOG.005";
  WriteZip(board_.root() + "/LOR/" + name, {{"CALLER1.OLD", entry}});
  // Calls of today follow in the log.
  board_.Write(BoardFixture::kCallerLog,
               board_.Read(BoardFixture::kCallerLog) + Call(kToday, "23:10", "NEW CALLER", 1));
  int code = -1;
  const std::string account = Run({"--restore", name}, code);
  EXPECT_EQ(code, kExitPurged) << account;
  const std::string log = board_.Read(BoardFixture::kCallerLog);
  EXPECT_EQ(log.size() % testing::kCallerRecordBytes, 0u) << "the log is no longer records";
  EXPECT_NE(log.find(testing::CallerRecord("      STRAY RECORD").substr(0, 20) +
                     std::string(42, ' ') + "\r\n"),
            std::string::npos)
      << "the short record is not completed";
  EXPECT_EQ(log.substr(log.size() - Call(kToday, "23:10", "NEW CALLER", 1).size()),
            Call(kToday, "23:10", "NEW CALLER", 1))
      << "the call after it is not whole";
}

TEST_F(RestoreTest, ALogNameThatTwoNodeRecordsShareIsRefusedUntilTheNodeIsNamed) {
  // Two boards without a network, each with its own CALLER: both side files are CALLER.OLD.
  testing::InstallationSpec install;
  install.moreNodeDirs = {"C:\\PCB2"};
  board_.WriteInstallation(install);
  testing::PcbDatSpec spec = testing::StandardPcbDat();
  spec.lines[90] = "0";
  board_.WritePcbDat(spec);
  spec.lines[30] = "C:\\PCB2\\MAIN\\CALLER";
  board_.WritePcbDat(spec, "C:\\PCB2\\PCBOARD.DAT");
  board_.Write("C:\\PCB\\MAIN\\CALLER", CallerLog(10, 5));
  board_.Write("C:\\PCB2\\MAIN\\CALLER", CallerLog(20, 100));
  const std::string archive = Purge("/CallDays:2:30");
  const std::string name = archive.substr(archive.rfind('\\') + 1);
  const std::string node1 = board_.Read("C:\\PCB\\MAIN\\CALLER");
  const testing::ProgramRun refused = RunApart({"--restore", name});
  EXPECT_EQ(refused.exitCode, kExitUsage) << refused.out << refused.err;
  for (const char* says : {"C:\\PCB\\MAIN\\CALLER", "C:\\PCB2\\MAIN\\CALLER", "--node N"}) {
    EXPECT_NE(refused.err.find(says), std::string::npos) << says << "\n" << refused.err;
  }
  EXPECT_EQ(board_.Read("C:\\PCB\\MAIN\\CALLER"), node1);
  int code = -1;
  const std::string account = Run({"--node", "2", "--restore", name}, code);
  EXPECT_EQ(code, kExitPurged) << account;
  EXPECT_EQ(board_.Read("C:\\PCB2\\MAIN\\CALLER"), CallerLog(20, 100));
  EXPECT_EQ(board_.Read("C:\\PCB\\MAIN\\CALLER"), node1) << "node 1's log took node 2's entries";
}

}  // namespace
}  // namespace lorvant
