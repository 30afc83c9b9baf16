// Each failure a sysop meets, run as the real program, headless (cron's view of it): the
// exit code, the file named in the account, the host's cause, and the entry in LORVANT.ERR;
// and one failure in a real terminal (tmux at 80 x 25), for the error box's cause line. The
// board is a small tree of the test's own; libfaketime, preloaded into lorpurge alone, runs
// its waits faster, so that no test waits for them in real time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/board_fixture.h"
#include "support/other_process.h"
#include "support/purge_process.h"
#include "support/scratch_dir.h"
#include "support/text_lines.h"
#include "system/exit_codes.h"
#include "system/interrupt.h"
#include "system/trim.h"

namespace lorvant {
namespace {

namespace fs = std::filesystem;
using testing::BoardFixture;
using testing::DownloadLine;
using testing::JoinLines;
using testing::ShiftDate;

constexpr const char* kLog = BoardFixture::kDownloadTxt;
constexpr const char* kRootErrorLog = "C:\\LORVANT.ERR";  // before the node record is read
constexpr const char* kBoardErrorLog = "C:\\PCB\\LORVANT.ERR";

std::string Dated(int daysAgo) {
  return DownloadLine("JOHN DOE", ShiftDate(testing::kFakeToday, -daysAgo), "SHOWFR11.ZIP");
}

int Shell(const std::string& command) {
  const int status = std::system((command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct RunResult {
  int code = -1;
  std::string account;
};

class FailuresEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (testing::FakeTimeLibrary().empty()) GTEST_SKIP() << "libfaketime missing";
    board_.WriteStandardBoard();
    board_.Write(kLog, kBytes);
  }

  std::vector<std::string> Environment(const std::vector<std::string>& changes = {}) const {
    std::vector<std::string> env;
    const lorvant::Environment base = board_.Env();
    for (const std::string& entry : base.Entries()) {
      bool changed = false;
      for (const std::string& change : changes) {
        changed |= change.substr(0, change.find('=')) == entry.substr(0, entry.find('='));
      }
      if (!changed) env.push_back(entry);
    }
    env.insert(env.end(), changes.begin(), changes.end());
    return env;
  }

  // Runs lorpurge to its end; during runs while it does.
  RunResult Start(const std::string& argument, const testing::PurgeProcessOptions& options = {},
                  const std::vector<std::string>& envChanges = {},
                  const std::function<void(testing::PurgeProcess&)>& during = {}) {
    return StartWith(
        argument.empty() ? std::vector<std::string>{} : std::vector<std::string>{argument}, options,
        envChanges, during);
  }
  RunResult StartWith(const std::vector<std::string>& arguments,
                      const testing::PurgeProcessOptions& options = {},
                      const std::vector<std::string>& envChanges = {},
                      const std::function<void(testing::PurgeProcess&)>& during = {}) {
    const std::string output = scratch_ / "account";
    testing::PurgeProcess process(Environment(envChanges), arguments, output, options);
    EXPECT_TRUE(process.started());
    if (during) during(process);
    RunResult run;
    run.code = process.Wait();
    run.account = testing::ReadHostFile(output);
    return run;
  }

  std::vector<std::string> ErrorLog(const char* dosPath) const {
    return board_.Exists(dosPath) ? testing::Lines(board_.Read(dosPath), "\r\n")
                                  : std::vector<std::string>{};
  }
  std::string Placed(std::string text) const {
    // "%C%" in an expected line stands for the host folder of drive C:.
    for (std::size_t at; (at = text.find("%C%")) != std::string::npos;) {
      text.replace(at, 3, board_.root());
    }
    return text;
  }
  void ExpectAccountHolds(const RunResult& run, const std::vector<std::string>& lines) const {
    for (const std::string& line : lines) {
      EXPECT_NE(std::string::npos, run.account.find(Placed(line)))
          << "the account lacks: " << Placed(line) << "\n"
          << run.account;
    }
  }
  // The last entry of the log (from its separator and header on) ends with these lines.
  void ExpectEntryEndsWith(const char* errorLog, const std::vector<std::string>& lines) const {
    const std::vector<std::string> log = ErrorLog(errorLog);
    const std::string separator(63, '*');
    std::size_t start = log.size();
    while (start > 0 && log[start - 1] != separator) --start;
    ASSERT_GT(start, 0u) << errorLog << " holds no entry";
    ASSERT_GE(log.size(), start + 1 + lines.size()) << errorLog;
    EXPECT_NE(std::string::npos, log[start].find(") Lorvantool v1.0")) << "the header";
    const std::size_t first = log.size() - lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(Placed(lines[i]), log[first + i]) << errorLog << " line " << first + i;
    }
  }
  std::size_t Archives() const {
    std::size_t n = 0;
    for (const std::string& name : board_.List("C:\\LOR")) n += name.find("TXT.") == 4 ? 1 : 0;
    return n;
  }

  const std::string kBytes = JoinLines({Dated(50), Dated(0)});
  BoardFixture board_;
  testing::ScratchDir scratch_;
};

struct Failure {
  const char* name;
  std::function<void(BoardFixture&)> setUp;
  std::string argument;
  int code;
  std::vector<std::string> account;  // each held by the account
  const char* errorLog;              // the LORVANT.ERR that gets the entry; nullptr: none
  std::vector<std::string> entry;    // the entry's last lines, in order
};

const Failure kFailures[] = {
    {"NothingToDo",
     nullptr,
     "",
     kExitNothingDone,
     {"LorPurge /TextDays:NumberOfDaysToKeep"},
     nullptr,
     {}},
    {"UnknownCommand",
     nullptr,
     "/TextDay:30",
     kExitUsage,
     {"LorPurge /TextDays:NumberOfDaysToKeep"},
     kRootErrorLog,
     {"Command not recognised: TEXTDAY:30", "  Error Code 0:8", "  command line: /TextDay:30"}},
    {"TypoInTheDayCount",
     nullptr,
     "/TextDays:3O",
     kExitUsage,
     {"LorPurge /TextDays:NumberOfDaysToKeep"},
     kRootErrorLog,
     {"Argument rejected: TEXTDAYS:3O (the number of days to keep must be from 1 to 363, not "
      "\"3O\")",
      "  Error Code 0:8", "  command line: /TextDays:3O"}},
    {"ExponentInTheDayCount",
     nullptr,
     "/TextDays:1e9",
     kExitUsage,
     {},
     kRootErrorLog,
     {"Argument rejected: TEXTDAYS:1E9 (the number of days to keep must be from 1 to 363, not "
      "\"1E9\")",
      "  Error Code 0:8", "  command line: /TextDays:1e9"}},
    {"LettersAfterTheNodeNumber",
     nullptr,
     "/CallDays:1x:30",
     kExitUsage,
     {},
     kRootErrorLog,
     {"Argument rejected: CALLDAYS:1X:30 (the node number must be a whole number from 1 to 32767 "
      "(0 is node 1), not \"1X\")",
      "  Error Code 0:8", "  command line: /CallDays:1x:30"}},
    {"DayCountOutOfRange",
     nullptr,
     "/TextDays:365",
     kExitUsage,
     {"Argument rejected: TEXTDAYS:365 (the number of days to keep must be from 1 to 363, not "
      "\"365\")"},
     kRootErrorLog,
     {"Argument rejected: TEXTDAYS:365 (the number of days to keep must be from 1 to 363, not "
      "\"365\")",
      "  Error Code 0:8", "  command line: /TextDays:365"}},
    {"NegativeNodeNumber",
     nullptr,
     "/CallDays:-1:30",
     kExitUsage,
     {"Argument rejected: CALLDAYS:-1:30 (the node number must be a whole number from 1 to 32767 "
      "(0 is node 1), not \"-1\")"},
     kRootErrorLog,
     {"Argument rejected: CALLDAYS:-1:30 (the node number must be a whole number from 1 to 32767 "
      "(0 is node 1), not \"-1\")",
      "  Error Code 0:8", "  command line: /CallDays:-1:30"}},
    {"NodeNumberTooLarge",
     nullptr,
     "/CallName:99999:JOHN",
     kExitUsage,
     {},
     kRootErrorLog,
     {"Argument rejected: CALLNAME:99999:JOHN (the node number must be a whole number from 1 to "
      "32767 (0 is node 1), not \"99999\")",
      "  Error Code 0:8", "  command line: /CallName:99999:JOHN"}},
    {"NotConfigured",
     [](BoardFixture& b) { fs::remove(b.Host("C:\\LOR\\LORVANT.OPT")); },
     "/TextDays:30",
     kExitInstallation,
     {"Lorvantool Not Configured!", "C:\\LOR\\Lorvant.opt holds 0 bytes, not 285"},
     kRootErrorLog,
     {"Lorvantool Not Configured!", "  Error Code 0:66",
      "  C:\\LOR\\Lorvant.opt holds 0 bytes, not 285 (%C%/LOR/Lorvant.opt)"}},
    {"TextFileMissing",
     [](BoardFixture& b) { fs::remove(b.Host("C:\\LOR\\LORVANT.DAT")); },
     "/TextDays:30",
     kExitInstallation,
     {"Lorvantool Text File Not Found!"},
     kRootErrorLog,
     {"Lorvantool Text File Not Found!", "  Error Code 0:66",
      "  C:\\LOR\\Lorvant.dat not found (%C%/LOR/Lorvant.dat)"}},
    {"LockFileCannotBeMade",
     [](BoardFixture& b) { fs::create_directories(b.Host("C:\\LOR\\LORVANT.LCK")); },
     "/TextDays:30",
     kExitInstallation,
     {"Lorvantool cannot make its lock file LORVANT.LCK in the home directory"},
     kRootErrorLog,
     {"Lorvantool cannot make its lock file LORVANT.LCK in the home directory", "  Error Code 0:66",
      "  host path: %C%/LOR/LORVANT.LCK", "  is a directory"}},
    {"PcbDatMissing",
     [](BoardFixture& b) { fs::remove(b.Host("C:\\PCB\\PCBOARD.DAT")); },
     "/TextDays:30",
     kExitBoardFileMissing,
     {"C:\\PCB\\PCBOARD.DAT", "(host path: %C%/PCB/PCBoard.dat)"},
     kBoardErrorLog,
     {"File not found: C:\\PCB\\PCBoard.dat", "  Error Code 0:3",
      "  host path: %C%/PCB/PCBoard.dat"}},
    {"LogMissing",
     [](BoardFixture& b) { fs::remove(b.Host(kLog)); },
     "/TextDays:30",
     kExitBoardFileMissing,
     {"Error Can Not Find C:\\PCB\\MAIN\\DOWNLOAD.TXT"},
     kBoardErrorLog,
     {"File not found: C:\\PCB\\MAIN\\DOWNLOAD.TXT", "  Error Code 0:3",
      "  host path: %C%/PCB/MAIN/DOWNLOAD.TXT"}},
    {"NoTransferLog",
     [](BoardFixture& b) {
       auto spec = testing::StandardPcbDat();
       spec.lines[46] = "";
       b.WritePcbDat(spec);
     },
     "/TextDays:30",
     kExitBoardFileMissing,
     {"PCBoard.dat line 46 names no Download.txt: the board keeps no transfer log"},
     kBoardErrorLog,
     {"PCBoard.dat line 46 names no Download.txt: the board keeps no transfer log",
      "  Error Code 0:3", "  read from C:\\PCB\\PCBoard.dat"}},
    {"UndatableLine",
     [](BoardFixture& b) {
       b.Write(kLog, JoinLines({Dated(0), DownloadLine("RAY", "03-15-96", "OLD.ZIP")}));
     },
     "/TextDays:30",
     kExitUndatableLine,
     {"Date2Julian: Year is less than 1583",
      "C:\\PCB\\MAIN\\DOWNLOAD.TXT line 2:", "D,RAY,03-15-96,14:05,OLD.ZIP,Z,0,1877",
      "--keep-undatable keeps such lines where they are and purges the rest"},
     kBoardErrorLog,
     {"Date2Julian: Year is less than 1583", "  Error Code 0:3",
      "  C:\\PCB\\MAIN\\DOWNLOAD.TXT line 2:", "  D,RAY,03-15-96,14:05,OLD.ZIP,Z,0,1877",
      "  the log is unchanged",
      "  --keep-undatable keeps such lines where they are and purges the rest"}},
    {"SideFileCannotBeCreated",
     [](BoardFixture& b) { fs::create_directories(b.Host("C:\\PCB\\MAIN\\DOWNLOAD.NEW")); },
     "/TextDays:30",
     75,
     {"Error! Path/file access error opening:", "Error! C:\\PCB\\MAIN\\DOWNLOAD.NEW"},
     kBoardErrorLog,
     {"Path/file access error opening:", "  Error Code 0:3",
      "  open C:\\PCB\\MAIN\\DOWNLOAD.NEW: is a directory"}},
    {"Purged", nullptr, "/TextDays:30", kExitPurged, {"Total Lines Purged  :1"}, nullptr, {}},
};

class FailureTable : public FailuresEndToEnd, public ::testing::WithParamInterface<Failure> {};

TEST_P(FailureTable, EndsWithItsCodeAndNamesTheFileAndTheCause) {
  const Failure& f = GetParam();
  if (f.setUp) f.setUp(board_);
  const std::string before = board_.Exists(kLog) ? board_.Read(kLog) : "";
  const RunResult run = Start(f.argument);
  EXPECT_EQ(f.code, run.code) << run.account;
  ExpectAccountHolds(run, f.account);
  if (f.errorLog == nullptr) {
    EXPECT_FALSE(board_.Exists(kRootErrorLog)) << board_.Read(kRootErrorLog);
    EXPECT_FALSE(board_.Exists(kBoardErrorLog)) << board_.Read(kBoardErrorLog);
  } else {
    ExpectEntryEndsWith(f.errorLog, f.entry);
    // Every line of the entry reached the account too, for cron's mail: as the error log's,
    // or as the account's own line that it repeats.
    const std::vector<std::string> lines = testing::Lines(run.account);
    for (const std::string& line : f.entry) {
      const std::string placed = Placed(line);
      const bool asEntry = run.account.find("LORVANT.ERR: " + placed) != std::string::npos;
      const bool asLine =
          std::find(lines.begin(), lines.end(), TrimBlanks(placed)) != lines.end() ||
          std::find(lines.begin(), lines.end(), "Error! " + TrimBlanks(placed)) != lines.end();
      EXPECT_TRUE(asEntry || asLine) << line << "\n" << run.account;
    }
  }
  if (f.code != kExitPurged) {
    EXPECT_EQ(before, board_.Exists(kLog) ? board_.Read(kLog) : "") << "the log was changed";
    EXPECT_FALSE(board_.Exists("C:\\PCB\\MAIN\\DOWNLOAD.OLD")) << "a side file was left";
    EXPECT_EQ(0u, Archives());
  }
}

INSTANTIATE_TEST_SUITE_P(Failures, FailureTable, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// 40 retries of 5 seconds: libfaketime runs them 500 times faster.
testing::PurgeProcessOptions ManyRetries() {
  testing::PurgeProcessOptions options;
  options.speed = 500;
  return options;
}

TEST_F(FailuresEndToEnd, ALogANodeKeepsLockedIsNamedWithItsCauseAndEndsWithCode1) {
  testing::HeldLock node(board_.Host(kLog), testing::HeldLock::Kind::kClassic, F_WRLCK);
  ASSERT_TRUE(node.held());
  const RunResult run = Start("/TextDays:30", ManyRetries());
  EXPECT_EQ(kExitStillLocked, run.code) << run.account;
  ExpectAccountHolds(run, {"Permission denied opening file :", "C:\\PCB\\MAIN\\DOWNLOAD.TXT",
                           "open C:\\PCB\\MAIN\\DOWNLOAD.TXT: locked by another process"});
  ExpectEntryEndsWith(kBoardErrorLog,
                      {"  Tried 40 Times.  Aborting.",
                       "  open C:\\PCB\\MAIN\\DOWNLOAD.TXT: locked by another process"});
  EXPECT_EQ(kBytes, board_.Read(kLog));
}

TEST_F(FailuresEndToEnd, ASecondCopyNamesTheProcessThatHoldsThePurgeLock) {
  // The first copy wrote its process id into the lock file when it took the lock.
  board_.Write("C:\\LOR\\LORVANT.LCK", "4242\n");
  testing::HeldLock first(board_.Host("C:\\LOR\\LORVANT.LCK"),
                          testing::HeldLock::Kind::kOpenFileDescription, F_WRLCK, 0, 1);
  ASSERT_TRUE(first.held());
  const RunResult run = Start("/TextDays:30", ManyRetries());
  EXPECT_EQ(kExitStillLocked, run.code) << run.account;
  const std::string cause =
      "lock C:\\LOR\\LORVANT.LCK: another copy of lorpurge is purging (process 4242)";
  ExpectAccountHolds(run, {"C:\\LOR\\LORVANT.LCK", cause});
  ExpectEntryEndsWith(kBoardErrorLog, {"  Tried 40 Times.  Aborting.", "  " + cause});
  EXPECT_EQ(kBytes, board_.Read(kLog));
}

// A cron job that must not queue behind another purge: --wait 0 gives up at once, naming the
// file and its holder; --wait 7 retries twice (5 and 2 seconds) and gives up.
TEST_F(FailuresEndToEnd, WaitBoundsTheRetriesOfAFileAnotherProcessHolds) {
  board_.Write("C:\\LOR\\LORVANT.LCK", "4242\n");
  testing::HeldLock first(board_.Host("C:\\LOR\\LORVANT.LCK"),
                          testing::HeldLock::Kind::kOpenFileDescription, F_WRLCK, 0, 1);
  ASSERT_TRUE(first.held());
  const std::string cause =
      "lock C:\\LOR\\LORVANT.LCK: another copy of lorpurge is purging (process 4242)";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--wait", "0", "/TextDays:30"}, "  Not tried again (--wait 0).  Aborting."},
      {{"/TextDays:30", "--wait=7"}, "  Tried 2 Times.  Aborting."},
  };
  for (const auto& [arguments, tried] : cases) {
    SCOPED_TRACE(arguments[1]);
    fs::remove(board_.Host(kBoardErrorLog));
    const RunResult run = StartWith(arguments, ManyRetries());
    EXPECT_EQ(kExitStillLocked, run.code) << run.account;
    ExpectAccountHolds(run, {"C:\\LOR\\LORVANT.LCK", cause});
    ExpectEntryEndsWith(kBoardErrorLog, {tried, "  " + cause});
    EXPECT_NE(std::string::npos, board_.Read(kBoardErrorLog).find("  C:\\LOR\\LORVANT.LCK"));
    EXPECT_EQ(kBytes, board_.Read(kLog));
  }
}

// An option after the command is an option, not a word of the command: a user who adds -n
// at the end to be safe gets a dry run, and the log stays as it is.
TEST_F(FailuresEndToEnd, AnOptionAfterTheCommandIsAnOption) {
  const std::vector<std::string> runs[] = {{"/TextName:ann", "lee", "--dry-run"},
                                           {"/TextFile:telix.zip", "-n"},
                                           {"/TextDays:30", "--dry-run"},
                                           {"/TextDays:30", "--list", "-n"}};
  for (const std::vector<std::string>& arguments : runs) {
    SCOPED_TRACE(arguments.front());
    const RunResult run = StartWith(arguments);
    EXPECT_EQ(kExitNothingDone, run.code) << run.account;
    EXPECT_NE(std::string::npos, run.account.find("dry_run=yes")) << run.account;
    EXPECT_EQ(std::string::npos, run.account.find("Argument rejected")) << run.account;
    EXPECT_EQ(kBytes, board_.Read(kLog));
  }
  const RunResult named = StartWith({"/TextName:ann", "lee", "--dry-run"});
  EXPECT_NE(std::string::npos, named.account.find("command=\"/TextName:ann lee\""))
      << named.account;
}

// With standard error the account's own file (2>&1, as PurgeProcess runs it), a dry run's
// error-log entry, which goes to standard error, and the notices are each written once.
TEST_F(FailuresEndToEnd, WithStandardErrorOnTheAccountEachLineIsWrittenOnce) {
  fs::remove(board_.Host(kLog));
  const RunResult run = StartWith({"--dry-run", "/TextDays:30"});
  EXPECT_EQ(kExitBoardFileMissing, run.code) << run.account;
  std::size_t count = 0;
  for (std::size_t at = run.account.find("File not found: C:\\PCB\\MAIN\\DOWNLOAD.TXT");
       at != std::string::npos;
       at = run.account.find("File not found: C:\\PCB\\MAIN\\DOWNLOAD.TXT", at + 1)) {
    ++count;
  }
  EXPECT_EQ(1u, count) << run.account;
  // The entry's indented lines too: once, as the error log's.
  EXPECT_EQ(std::string::npos, run.account.find("lorpurge: Error Code")) << run.account;
  EXPECT_EQ(std::string::npos, run.account.find("lorpurge: host path:")) << run.account;
  EXPECT_EQ(std::string::npos, run.account.find("lorpurge: Error Can Not Find")) << run.account;
  EXPECT_NE(std::string::npos, run.account.find("Error Can Not Find C:\\PCB\\MAIN\\DOWNLOAD.TXT"));
  EXPECT_FALSE(board_.Exists(kBoardErrorLog));
}

// A host that grants no locks at all, as a network mount without lock support.
testing::PurgeProcessOptions NoLocks() {
  testing::PurgeProcessOptions options;
  options.preload = LORVANT_NO_LOCKS_LIBRARY;
  return options;
}

TEST_F(FailuresEndToEnd, AHostWithoutLocksIsToldFromALockFileThatCannotBeMade) {
  const RunResult run = Start("/TextDays:30", NoLocks());
  EXPECT_EQ(kExitInstallation, run.code) << run.account;
  ExpectAccountHolds(run, {"DOS Share / Novell not detected.  See Lorvant.doc for information.",
                           "The host grants no locks in C:\\LOR\\: No locks available"});
  ExpectEntryEndsWith(
      kRootErrorLog,
      {"DOS Share / Novell not detected.  See Lorvant.doc for information.", "  Error Code 0:66",
       "  The host grants no locks in C:\\LOR\\: No locks available",
       "  host path: %C%/LOR/LORVANT.LCK"});
  EXPECT_EQ(kBytes, board_.Read(kLog));
}

// The log already holds a torn line (the rest of a line whose start was judged once): the
// purge stops with 8 on it, as ever, and says how to go past it; with --keep-undatable the
// line stays where it is, listed by its number, and the others are judged.
TEST_F(FailuresEndToEnd, KeepUndatableGoesPastATornLine) {
  const std::string torn = "050.ZIP,Z,0,000050";
  const std::string bytes = JoinLines({Dated(0), Dated(50), torn, Dated(1), Dated(40)});
  board_.Write(kLog, bytes);
  RunResult stop = Start("/TextDays:30");
  EXPECT_EQ(kExitUndatableLine, stop.code) << stop.account;
  ExpectAccountHolds(stop, {"--keep-undatable keeps such lines where they are"});
  EXPECT_EQ(bytes, board_.Read(kLog));

  const std::string output = scratch_ / "kept-account";
  testing::PurgeProcess process(
      Environment(), std::vector<std::string>{"--keep-undatable", "/TextDays:30"}, output);
  RunResult run;
  run.code = process.Wait();
  run.account = testing::ReadHostFile(output);
  EXPECT_EQ(kExitPurged, run.code) << run.account;
  ExpectAccountHolds(run, {"Undatable, kept > line 3: " + torn, "scanned=5 purged=2 kept=3"});
  EXPECT_EQ(JoinLines({Dated(0), torn, Dated(1)}), board_.Read(kLog));
  EXPECT_EQ(1u, Archives());
}

TEST_F(FailuresEndToEnd, WithNsAPurgeRunsWithoutLocksAndSaysSo) {
  const RunResult run = Start("/TextDays:30", NoLocks(), {"LORVANT=C:\\LOR;NS"});
  EXPECT_EQ(kExitPurged, run.code) << run.account;
  ExpectAccountHolds(run, {"This purge runs without its lock: the host grants no locks in "
                           "C:\\LOR\\ (NS in LORVANT)"});
  ExpectEntryEndsWith(kBoardErrorLog,
                      {"Purging without the purge lock (NS)", "  Error Code 0:3",
                       "  This purge runs without its lock: the host grants no locks in "
                       "C:\\LOR\\ (NS in LORVANT)",
                       "  host path: %C%/LOR/LORVANT.LCK", "  No locks available"});
  EXPECT_EQ(JoinLines({Dated(0)}), board_.Read(kLog));
  EXPECT_EQ(1u, Archives());
}

TEST_F(FailuresEndToEnd, ALogThatCouldNotBeReplacedIsPurgedOnceByTheNextRun) {
  // An immutable log cannot be renamed over.
  const std::string log = board_.Host(kLog);
  if (Shell("chattr +i '" + log + "'") != 0) GTEST_SKIP() << "no immutable attribute here";
  const RunResult first = Start("/TextDays:30");
  Shell("chattr -i '" + log + "'");
  EXPECT_EQ(kExitLogNotReplaced, first.code) << first.account;
  ExpectAccountHolds(
      first, {"Log not replaced: rename failed", "rename C:\\PCB\\MAIN\\DOWNLOAD.TXT.lorvant-",
              ": Operation not permitted",
              "the purged entries stay in the log; the next run purges them"});
  const std::vector<std::string> errors = ErrorLog(kBoardErrorLog);
  ASSERT_GE(errors.size(), 4u);
  EXPECT_EQ("Log not replaced: rename failed", errors[errors.size() - 4]);
  EXPECT_EQ(0u, errors[errors.size() - 2].find("  rename C:\\PCB\\MAIN\\DOWNLOAD.TXT.lorvant-"))
      << errors[errors.size() - 2];
  EXPECT_EQ(kBytes, board_.Read(kLog));
  EXPECT_FALSE(board_.Exists("C:\\LOR\\PENDING\\00000001.TXT\\DOWNLOAD.OLD"));

  const RunResult next = Start("/TextDays:30");
  EXPECT_EQ(kExitPurged, next.code) << next.account;
  EXPECT_EQ(JoinLines({Dated(0)}), board_.Read(kLog));
  EXPECT_EQ(1u, Archives()) << "the purged entries are archived once";
  EXPECT_EQ(JoinLines({Dated(50)}),
            testing::ZipEntries(board_.Host("C:\\LOR\\1221TXT.001"))["DOWNLOAD.OLD"]);
}

TEST_F(FailuresEndToEnd, AnArchiverThatFailsEndsWith21AndTheEntriesWait) {
  board_.Write("C:\\BIN\\PKZIP",
               "#!/bin/sh\necho 'PKZIP: cannot write the archive' >&2\necho >&2\nexit 3\n");
  fs::permissions(board_.Host("C:\\BIN\\PKZIP"), fs::perms::owner_all);
  const RunResult run =
      Start("/TextDays:30", {}, {"PATH=" + board_.Host("C:\\BIN") + ":/usr/bin:/bin"});
  EXPECT_EQ(kExitNotArchived, run.code) << run.account;
  ExpectAccountHolds(run, {"Error! Archiver failed: exit status 3",
                           "Error! archiver: PKZIP: cannot write the archive"});
  // The archiver's own words, its last line of standard error, are in the entry.
  const std::vector<std::string> log = ErrorLog(kBoardErrorLog);
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ("Archiver failed: exit status 3", log[log.size() - 3]);
  EXPECT_EQ("  archiver: PKZIP: cannot write the archive", log[log.size() - 1]);
  EXPECT_TRUE(board_.Exists("C:\\LOR\\PENDING\\00000001.TXT\\DOWNLOAD.OLD"));
}

// Waits, polling, until the file holds text or the program ends.
bool AwaitText(testing::PurgeProcess& process, const std::string& path, const std::string& text) {
  return process.AwaitWhileRunning([&] {
    return testing::HostFileExists(path) &&
           testing::ReadHostFile(path).find(text) != std::string::npos;
  });
}

class SignalTest : public FailuresEndToEnd, public ::testing::WithParamInterface<int> {};

TEST_P(SignalTest, EndsTheRunWith128PlusItsNumberAndSaysWhatIsOnDisk) {
  const int signal = GetParam();
  // A node holds the log, so that the run waits in its retries when the signal comes.
  testing::HeldLock node(board_.Host(kLog), testing::HeldLock::Kind::kClassic, F_WRLCK);
  ASSERT_TRUE(node.held());
  const RunResult run = Start("/TextDays:30", {}, {}, [&](testing::PurgeProcess& process) {
    ASSERT_TRUE(AwaitText(process, board_.Host(kBoardErrorLog), "ReTry #1"));
    process.Signal(signal);
  });
  EXPECT_EQ(128 + signal, run.code) << run.account;
  const std::string line = std::string("Interrupted by ") +
                           (signal == SIGINT    ? "SIGINT"
                            : signal == SIGTERM ? "SIGTERM"
                                                : "SIGHUP") +
                           ": nothing was changed.";
  ExpectAccountHolds(run, {line});
  ExpectEntryEndsWith(kBoardErrorLog, {line, "  Error Code 0:3"});
  EXPECT_EQ(kBytes, board_.Read(kLog));
  EXPECT_FALSE(board_.Exists("C:\\PCB\\MAIN\\DOWNLOAD.NEW"));
  EXPECT_FALSE(board_.Exists("C:\\PCB\\MAIN\\DOWNLOAD.OLD"));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::to_string(info.param); });

// A PKZIP that is a script with a child of its own: both wait on a FIFO that nobody writes.
// Every process of it inherits the write end of a pipe (from lorpurge), so the pipe reads its
// end once lorpurge and all of them are gone.
class WaitingArchiver {
 public:
  explicit WaitingArchiver(const BoardFixture& board) {
    const std::string fifo = dir_ / "hold";
    EXPECT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    testing::WriteHostFile(dir_ / "PKZIP", "#!/bin/sh\n(read line < '" + fifo + "') &\n: > '" +
                                               marker() + "'\nread line < '" + fifo +
                                               "'\nexit 1\n");
    fs::permissions(dir_ / "PKZIP", fs::perms::owner_all);
    EXPECT_EQ(0, ::pipe(gone_));
    (void)board;
  }
  ~WaitingArchiver() {
    for (int fd : gone_) {
      if (fd >= 0) ::close(fd);
    }
  }
  std::string path() const { return "PATH=" + dir_.path() + ":/usr/bin:/bin"; }
  std::string marker() const { return dir_ / "reached"; }
  // Once the run has been started: the test's own write end goes.
  void Started() {
    ::close(gone_[1]);
    gone_[1] = -1;
  }
  // Whether every process that held the pipe ended, within 30 seconds.
  bool AllGone() const {
    pollfd end{gone_[0], POLLIN, 0};
    char c;
    return ::poll(&end, 1, 30000) == 1 && ::read(gone_[0], &c, 1) == 0;
  }

 private:
  testing::ScratchDir dir_;
  int gone_[2] = {-1, -1};
};

// A stop asked for while the archiver works stops it, its own children with it, at once:
// here while what an earlier run left waits is archived, before this run changed anything.
TEST_P(SignalTest, WhileTheArchiverWorksStopsItsWholeGroupAndChangesNothing) {
  const int signal = GetParam();
  board_.Write("C:\\LOR\\PENDING\\00000001.TXT\\DOWNLOAD.OLD", JoinLines({Dated(90)}));
  WaitingArchiver archiver(board_);
  const RunResult run =
      Start("/TextDays:30", {}, {archiver.path()}, [&](testing::PurgeProcess& process) {
        archiver.Started();
        ASSERT_TRUE(process.AwaitWhileRunning([&] { return fs::exists(archiver.marker()); }));
        process.Signal(signal);
      });
  EXPECT_EQ(128 + signal, run.code) << run.account;
  const std::string line =
      std::string("Interrupted by ") + SignalName(signal) + ": nothing was changed.";
  ExpectAccountHolds(run, {line});
  ExpectEntryEndsWith(kBoardErrorLog, {line, "  Error Code 0:3"});
  EXPECT_TRUE(archiver.AllGone()) << "the archiver or its child outlived the run";
  EXPECT_EQ(kBytes, board_.Read(kLog));
  EXPECT_TRUE(board_.Exists("C:\\LOR\\PENDING\\00000001.TXT\\DOWNLOAD.OLD"));

  // The next run archives what waits, once, and purges.
  const RunResult next = Start("/TextDays:30");
  EXPECT_EQ(kExitPurged, next.code) << next.account;
  EXPECT_EQ(2u, Archives());
  EXPECT_FALSE(board_.Exists("C:\\LOR\\PENDING\\00000001.TXT"));
}

// After the log was replaced: the purge is complete, its entries wait for the next run.
TEST_F(FailuresEndToEnd, ASigtermWhileThisPurgeIsArchivedEndsWith143AndTheEntriesWait) {
  WaitingArchiver archiver(board_);
  const RunResult run =
      Start("/TextDays:30", {}, {archiver.path()}, [&](testing::PurgeProcess& process) {
        archiver.Started();
        ASSERT_TRUE(process.AwaitWhileRunning([&] { return fs::exists(archiver.marker()); }));
        process.Signal(SIGTERM);
      });
  EXPECT_EQ(128 + SIGTERM, run.code) << run.account;
  const std::string line =
      "Interrupted by SIGTERM: C:\\PCB\\MAIN\\DOWNLOAD.TXT is purged; its purged entries wait "
      "in PENDING for the next run.";
  ExpectAccountHolds(run, {line});
  EXPECT_EQ(std::string::npos, run.account.find("TOTALS")) << run.account;
  EXPECT_TRUE(archiver.AllGone()) << "the archiver or its child outlived the run";
  EXPECT_EQ(JoinLines({Dated(0)}), board_.Read(kLog));
  EXPECT_TRUE(board_.Exists("C:\\LOR\\PENDING\\00000001.TXT\\DOWNLOAD.OLD"));

  const RunResult next = Start("/TextDays:30");
  EXPECT_EQ(kExitPurged, next.code) << next.account;
  EXPECT_EQ(1u, Archives());
  EXPECT_EQ(JoinLines({Dated(50)}),
            testing::ZipEntries(board_.Host("C:\\LOR\\1221TXT.001"))["DOWNLOAD.OLD"]);
}

// The error box in a real terminal: the host's cause on the row under the message.
TEST_F(FailuresEndToEnd, TheErrorBoxShowsTheCauseUnderTheMessageAt80By25) {
  if (Shell("command -v tmux") != 0) GTEST_SKIP() << "tmux missing";
  fs::create_directories(board_.Host("C:\\PCB\\MAIN\\DOWNLOAD.NEW"));
  // The server's socket in the test's own folder, which goes with it.
  const std::string socket = scratch_ / "tmux.sock";
  const std::string conf = scratch_ / "tmux.conf";
  testing::WriteHostFile(conf, "set -g remain-on-exit on\nset -g remain-on-exit-format \"\"\n");
  const std::string rc = scratch_ / "rc";
  std::string env;
  for (const std::string& entry : Environment()) env += "'" + entry + "' ";
  const std::string script = scratch_ / "run.sh";
  testing::WriteHostFile(script, "env -i TERM=tmux-256color LANG=C.UTF-8 " + env + "LD_PRELOAD='" +
                                     testing::FakeTimeLibrary() +
                                     "' FAKETIME='@2026-12-21 10:00:00 x20' '" LORVANT_BINARY_DIR
                                     "/lorpurge' /TextDays:30 2>'" +
                                     scratch_ / "err" + "'; echo $? >'" + rc + "'\n");
  const std::string tmux = "tmux -S '" + socket + "' -f '" + conf + "'";
  ASSERT_EQ(0, Shell(tmux + " new-session -d -s box -x 80 -y 25 'sh " + script + "'"));
  bool ended = false;
  for (int i = 0; i < 3000 && !ended; ++i) {
    ended = testing::HostFileExists(rc) && !TrimBlanks(testing::ReadHostFile(rc)).empty();
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::string screen = scratch_ / "screen";
  std::system((tmux + " capture-pane -p -t box >'" + screen + "' 2>/dev/null").c_str());
  Shell(tmux + " kill-server");
  ASSERT_TRUE(ended) << "lorpurge did not end";
  EXPECT_EQ("75\n", testing::ReadHostFile(rc));
  std::vector<std::string> rows;
  std::string text = testing::ReadHostFile(screen), row;
  for (char c : text) {
    if (c == '\n') {
      rows.push_back(row);
      row.clear();
    } else {
      row += c;
    }
  }
  ASSERT_GE(rows.size(), 17u) << text;
  // Rows 12, 13 and 15 of the box: the message, the cause under it, the file. Column 10 is
  // the frame (a three-byte character here), column 11 a blank, and the text starts at 12.
  const std::string frame = "\u2502";
  EXPECT_EQ(0u, rows[11].find(std::string(9, ' ') + frame + " Path/file access error opening:"))
      << rows[11];
  EXPECT_EQ(0u, rows[12].find(std::string(9, ' ') + frame +
                              " open C:\\PCB\\MAIN\\DOWNLOAD.NEW: is a directory"))
      << rows[12];
  EXPECT_EQ(0u, rows[14].find(std::string(9, ' ') + frame + " C:\\PCB\\MAIN\\DOWNLOAD.NEW"))
      << rows[14];
  // The frame stays whole on the cause's row: 58 columns inside, then the right side.
  EXPECT_NE(std::string::npos, rows[12].find(frame, 12)) << rows[12];
}

}  // namespace
}  // namespace lorvant
