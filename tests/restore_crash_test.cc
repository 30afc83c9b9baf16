// A restore cut short every way: a power cut at every flush, rename, link and delete of the
// restore (on the crash disk, support/crash_disk.h), and a second cut at every point of the
// restore run that follows; a failed flush at each flush of the restore; a signal after each
// of its points. Whatever happened, the runs a sysop makes next leave the log with every
// entry of the archive exactly once (as it was before the purge, byte for byte), RESTORED
// saying the archive is restored, and a further restore refused.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/run_summary.h"
#include "archive/archive_name.h"
#include "commit/big_file_removal.h"
#include "commit/interrupted_purge.h"
#include "commit/restore_record.h"
#include "restore/restore.h"
#include "scan/caller_purge.h"
#include "scan/download_purge.h"
#include "support/board_fixture.h"
#include "support/crash_disk.h"
#include "support/fault_disk.h"
#include "support/host_files.h"
#include "support/scratch_dir.h"
#include "support/test_context.h"
#include "system/exit_codes.h"
#include "system/file_host.h"
#include "system/interrupt.h"

namespace lorvant {
namespace {

namespace fs = std::filesystem;
using testing::BoardFixture;
using testing::CrashDisk;

constexpr const char* kToday = "12-22-2026";

struct RestoreCase {
  const char* name;
  bool callerLog;
  CrashDisk::Model model;
};

void PrintTo(const RestoreCase& c, std::ostream* os) { *os << c.name; }

// Notes a signal right after the nth crash point (flush, rename, link, delete), as one that
// arrives there would be.
class SignalDisk : public DiskWrapper {
 public:
  SignalDisk(Disk& inner, int at) : DiskWrapper(inner), at_(at) {}
  int SyncFolder(int dir) override { return Point(DiskWrapper::SyncFolder(dir)); }
  int Sync(int fd) override { return Point(DiskWrapper::Sync(fd)); }
  int Rename(int fromDir, const std::string& from, int toDir, const std::string& to) override {
    return Point(DiskWrapper::Rename(fromDir, from, toDir, to));
  }
  int Link(int fromDir, const std::string& from, int toDir, const std::string& to) override {
    return Point(DiskWrapper::Link(fromDir, from, toDir, to));
  }
  int Remove(int dir, const std::string& name) override {
    return Point(DiskWrapper::Remove(dir, name));
  }
  bool noted() const { return passed_ >= at_; }

 private:
  int Point(int result) {
    if (++passed_ == at_) NoteInterrupt(SIGTERM);
    return result;
  }
  int at_;
  int passed_ = 0;
};

class RestoreCrashTest : public ::testing::TestWithParam<RestoreCase> {
 protected:
  void SetUp() override {
    board_.WriteStandardBoard();
    for (int i = 0; i < 12; ++i) {
      const std::string date = testing::ShiftDate(kToday, i * 5 - 60);
      if (caller()) {
        original_ += testing::CallBlock(testing::ShortDate(date), i % 2 ? "JOHN DOE" : "ANN LEE");
      } else {
        original_ += testing::DownloadLine(i % 2 ? "JOHN DOE" : "ANN LEE", date, "F.ZIP") + "\r\n";
      }
    }
    if (caller()) original_ = testing::CallerSeparator() + original_;
    board_.Write(LogName(), original_);
    {
      testing::TestContext tc;
      board_.Configure(tc.ctx);
      tc.clock.SetDate(kToday);
      int16_t node = 1;
      const std::optional<int> code = testing::ExitCodeOf([&] {
        if (caller()) {
          return PurgeCallerLog(tc.ctx, "CALLDAYS:1:30", node, PurgeMode::kByDays);
        } else {
          return PurgeDownloadList(tc.ctx, "TEXTDAYS:30", PurgeMode::kByDays);
        }
      });
      ASSERT_EQ(code, kExitPurged);
    }
    for (const std::string& name : board_.List(BoardFixture::kHomeDir)) {
      if (IsArchiveName(name)) archive_ = name;
    }
    ASSERT_FALSE(archive_.empty());
    purged_ = board_.Read(LogName());
    ASSERT_NE(purged_, original_);
    ASSERT_FALSE(snapshot_.path().empty());
    fs::copy(board_.root(), fs::path(snapshot_.path()) / "tree", fs::copy_options::recursive);
  }

  bool caller() const { return GetParam().callerLog; }
  const char* LogName() const {
    return caller() ? "C:\\PCB\\MAIN\\CALLER1" : BoardFixture::kDownloadTxt;
  }

  // The board as right after the purge.
  void FreshBoard() {
    fs::remove_all(board_.root());
    fs::copy(fs::path(snapshot_.path()) / "tree", board_.root(), fs::copy_options::recursive);
  }

  // One restore run of the archive, in process, headless as from cron (nobody watches: no
  // wait for the totals to be read); its exit code.
  int Restore(std::string* summary = nullptr) {
    struct Unwatched : testing::MemoryBackend {
      bool Watched() const override { return false; }
    } unwatched;
    testing::TestContext tc;
    std::optional<UseDisk> use;
    PutDiskInPlace(tc, use);
    tc.screen.backend = &unwatched;
    board_.Configure(tc.ctx);
    tc.ctx.env = RunEnv();
    tc.clock.SetDate(kToday);
    const std::optional<int> code = testing::ExitCodeOf([&] {
      try {
        return RestoreArchive(tc.ctx, archive_);
      } catch (const Interrupted& stop) {
        EndInterrupted(tc.ctx, stop.signal);
      }
    });
    NoteInterrupt(0);
    if (summary != nullptr) *summary = SummaryLine(tc.ctx, code.value_or(-1));
    return code.value_or(-1);
  }

  // The purge of SetUp once more; its exit code.
  int PurgeAgain() {
    return Purge({"CALLDAYS:1:30", PurgeMode::kByDays}, {"TEXTDAYS:30", PurgeMode::kByDays});
  }

  // A purge that finds nothing to purge; its exit code.
  int PurgeNobody() {
    return Purge({"CALLNAME:1:NO BODY", PurgeMode::kByName},
                 {"TEXTNAME:NO BODY", PurgeMode::kByName});
  }

  struct PurgeCommand {
    const char* command;
    PurgeMode mode;
  };
  // A purge of this case's log on the disk in place, by the command given for its kind; its
  // exit code.
  int Purge(PurgeCommand ofCallerLog, PurgeCommand ofDownloadList) {
    testing::TestContext tc;
    std::optional<UseDisk> use;
    PutDiskInPlace(tc, use);
    board_.Configure(tc.ctx);
    tc.ctx.env = RunEnv();
    tc.clock.SetDate(kToday);
    int16_t node = 1;
    return testing::ExitCodeOf([&] {
             if (caller()) {
               return PurgeCallerLog(tc.ctx, ofCallerLog.command, node, ofCallerLog.mode);
             } else {
               return PurgeDownloadList(tc.ctx, ofDownloadList.command, ofDownloadList.mode);
             }
           })
        .value_or(-1);
  }

  // The environment of the runs: the board's, or with its drives in the folder the tree was
  // copied to (moved_), as a board restored from a backup elsewhere.
  Environment RunEnv() const {
    if (moved_.empty()) return board_.Env();
    const Environment board = board_.Env();
    std::vector<std::string> entries;
    for (std::string entry : board.Entries()) {
      for (std::size_t at = entry.find(board_.root()); at != std::string::npos;
           at = entry.find(board_.root(), at + moved_.size())) {
        entry.replace(at, board_.root().size(), moved_);
      }
      entries.push_back(entry);
    }
    return Environment(entries);
  }

  // The restore run on disk, cut after its nth point; false when it ended before.
  bool RestoreAndCut(CrashDisk& disk, int n) {
    disk.CrashAfter(n);
    {
      RunsOn use(*this, disk);
      Restore();
    }
    const bool cut = disk.crashed();
    disk.PowerCut();
    return cut;
  }

  // What every sequence of runs must come to: the restore run again (once restored, it is
  // refused), the log as it was before the purge, RESTORED saying so, nothing beside the log.
  void ExpectRestoredOnce(const std::string& where, CrashDisk* disk = nullptr) {
    std::optional<RunsOn> use;
    if (disk != nullptr) use.emplace(*this, *disk);
    const int code = Restore();
    EXPECT_TRUE(code == kExitPurged || code == kExitUsage) << where << ": exit " << code;
    EXPECT_EQ(Restore(), kExitUsage) << where << ": restored a second time";
    // A refused restore changes nothing; what a cut run left beside the log goes with the
    // next purge (here one that purges nothing).
    EXPECT_EQ(PurgeNobody(), kExitPurged) << where;
    use.reset();
    EXPECT_EQ(board_.Read(LogName()), original_) << where << ": the log is not the original";
    const std::vector<RestoreLine> lines =
        ParseRestoreLines(board_.Read(std::string(BoardFixture::kHomeDir) + kRestoredListName));
    EXPECT_TRUE(!lines.empty() && lines.back().phase == RestorePhase::kRestored)
        << where << ": RESTORED does not end with the restore done";
    const std::string stem = std::string(caller() ? "CALLER1." : "DOWNLOAD.");
    for (const std::string& name : board_.List("C:\\PCB\\MAIN")) {
      const bool ours = name.rfind(stem, 0) == 0 || name.rfind("CALLER1", 0) == 0;
      EXPECT_TRUE(!ours || name == "DOWNLOAD.TXT" || name == "CALLER1")
          << where << ": left beside the log: " << name;
    }
  }

  std::vector<std::string> PointsOfARestore() {
    FreshBoard();
    CrashDisk disk(PosixDiskInstance(), board_.root(), GetParam().model);
    disk.CrashAfter(0);
    {
      RunsOn use(*this, disk);
      EXPECT_EQ(Restore(), kExitPurged);
    }
    return disk.pointNames();
  }

  static std::string Where(int first, const std::vector<std::string>& names, int second = 0) {
    std::string text = "cut after point " + std::to_string(first) + " (" +
                       (first <= static_cast<int>(names.size()) ? names[first - 1] : "?") + ")";
    if (second > 0) text += ", the next restore cut after its point " + std::to_string(second);
    return text;
  }

  // The disk the runs above open their files through, in place of the host's, while a RunsOn
  // lives (nullptr: the host's own).
  Disk* disk_ = nullptr;
  struct RunsOn {
    RunsOn(RestoreCrashTest& test, Disk& disk) : slot(test.disk_), previous(test.disk_) {
      slot = &disk;
    }
    ~RunsOn() { slot = previous; }
    Disk*& slot;
    Disk* previous;
  };
  void PutDiskInPlace(testing::TestContext& tc, std::optional<UseDisk>& use) const {
    if (disk_ != nullptr) use.emplace(tc.ctx.files, *disk_);
  }

  BoardFixture board_;
  testing::ScratchDir snapshot_;
  std::string original_, purged_, archive_;
  std::string moved_;
};

TEST_P(RestoreCrashTest, EveryFirstCutTimesEverySecondCutLeavesTheEntriesOnce) {
  const std::vector<std::string> names = PointsOfARestore();
  ASSERT_GT(names.size(), 4u);
  int pairs = 0;
  for (int first = 1; first <= static_cast<int>(names.size()); ++first) {
    for (int second = 0;; ++second) {
      FreshBoard();
      CrashDisk disk(PosixDiskInstance(), board_.root(), GetParam().model);
      ASSERT_TRUE(RestoreAndCut(disk, first)) << Where(first, names);
      if (second > 0) {
        if (!RestoreAndCut(disk, second)) break;
        ++pairs;
      }
      ExpectRestoredOnce(Where(first, names, second), &disk);
      if (HasFailure()) return;
    }
  }
  std::cout << "[ points   ] " << names.size() << " points of a restore, " << pairs
            << " pairs of cuts\n";
}

// Faults that need no crash model: one run per log kind.
class RestoreFaultTest : public RestoreCrashTest {};

TEST_P(RestoreFaultTest, AFailedFlushAtAnyFlushLeavesTheEntriesOnce) {
  int flushes = 0;
  for (DiskOp op : {DiskOp::kSync, DiskOp::kSyncFolder}) {
    for (int n = 1;; ++n) {
      FreshBoard();
      FaultDisk faults(PosixDiskInstance());
      faults.FailNth(op, n, EIO);
      int code = -1;
      std::string summary;
      {
        RunsOn use(*this, faults);
        code = Restore(&summary);
      }
      if (faults.Failed() == 0) break;
      ++flushes;
      const std::string where = std::string(op == DiskOp::kSync ? "file" : "folder") + " flush " +
                                std::to_string(n) + " failed (exit " + std::to_string(code) + ")";
      if (code != kExitPurged) {
        // A run that did not end with 10 restored nothing, or its log shows the restore done.
        const std::string log = board_.Read(LogName());
        EXPECT_TRUE(log == purged_ || log == original_) << where;
        EXPECT_NE(summary.find(" restored=0 "), std::string::npos) << where << "\n" << summary;
      } else {
        EXPECT_EQ(summary.find(" restored=0 "), std::string::npos) << where << "\n" << summary;
      }
      ExpectRestoredOnce(where);
      if (HasFailure()) return;
    }
  }
  std::cout << "[ flushes  ] " << flushes << " failed flushes\n";
}

TEST_P(RestoreFaultTest, ASignalAtAnyPointEndsWith128PlusNAndAllOrNothing) {
  int points = 0;
  for (int n = 1;; ++n) {
    FreshBoard();
    SignalDisk signals(PosixDiskInstance(), n);
    int code = -1;
    {
      RunsOn use(*this, signals);
      code = Restore();
    }
    if (!signals.noted()) break;
    ++points;
    const std::string where = "SIGTERM after point " + std::to_string(n);
    EXPECT_EQ(code, kExitSignalBase + SIGTERM) << where;
    const std::string log = board_.Read(LogName());
    EXPECT_TRUE(log == purged_ || log == original_) << where << ": half a restore";
    ExpectRestoredOnce(where);
    if (HasFailure()) return;
  }
  std::cout << "[ signals  ] " << points << " points\n";
}

TEST_P(RestoreFaultTest, ARecoveryOfTheRebuiltTreeInAnotherFolderDecidesByTheLogsContent) {
  const std::vector<std::string> names = PointsOfARestore();
  const fs::path elsewhere = fs::path(snapshot_.path()) / "elsewhere";
  for (int first = 1; first <= static_cast<int>(names.size()); ++first) {
    FreshBoard();
    {
      CrashDisk disk(PosixDiskInstance(), board_.root(), GetParam().model);
      ASSERT_TRUE(RestoreAndCut(disk, first));
    }
    // The rebuilt board in another folder: other inodes, another host path, the same names.
    fs::remove_all(elsewhere);
    fs::copy(board_.root(), elsewhere, fs::copy_options::recursive);
    moved_ = elsewhere.string();
    const std::string where = Where(first, names) + ", the recovery in another folder";
    const int code = Restore();
    EXPECT_TRUE(code == kExitPurged || code == kExitUsage) << where << ": exit " << code;
    EXPECT_EQ(Restore(), kExitUsage) << where << ": restored a second time";
    moved_.clear();
    const std::string log =
        board_.Host(LogName()).replace(0, board_.root().size(), elsewhere.string());
    EXPECT_EQ(testing::ReadHostFile(log), original_) << where << ": the log is not the original";
    if (HasFailure()) return;
  }
}

// The entries of a log or an archive's entry: lines, or call blocks (up to and with their
// separator; separators of their own left out).
std::vector<std::string> EntriesOf(const std::string& bytes, bool callerLog) {
  std::vector<std::string> entries;
  const std::string separator = testing::CallerSeparator();
  std::string block;
  for (std::size_t at = 0; at < bytes.size();) {
    if (!callerLog) {
      const std::size_t end = std::min(bytes.find('\n', at), bytes.size() - 1) + 1;
      entries.push_back(bytes.substr(at, end - at));
      at = end;
      continue;
    }
    const std::string record = bytes.substr(at, testing::kCallerRecordBytes);
    at += record.size();
    if (record == separator && block.empty()) continue;
    block += record;
    if (record == separator) entries.push_back(std::exchange(block, {}));
  }
  if (!block.empty()) entries.push_back(block);
  return entries;
}

TEST_P(RestoreFaultTest, APurgeAfterACutRestoreCountsItsRestoreFirst) {
  const std::vector<std::string> names = PointsOfARestore();
  for (int first = 1; first <= static_cast<int>(names.size()); ++first) {
    FreshBoard();
    CrashDisk disk(PosixDiskInstance(), board_.root(), GetParam().model);
    ASSERT_TRUE(RestoreAndCut(disk, first));
    const std::string where = Where(first, names) + ", then a purge and a restore";
    {
      RunsOn use(*this, disk);
      EXPECT_EQ(PurgeAgain(), kExitPurged) << where;
      const int code = Restore();
      EXPECT_TRUE(code == kExitPurged || code == kExitUsage) << where << ": exit " << code;
      EXPECT_EQ(Restore(), kExitUsage) << where << ": restored a second time";
    }
    // Every entry once, in the log or in an archive other than the one restored.
    std::map<std::string, int> count;
    for (const std::string& entry : EntriesOf(board_.Read(LogName()), caller())) ++count[entry];
    for (const std::string& name : board_.List(BoardFixture::kHomeDir)) {
      if (!IsArchiveName(name) || name == archive_) continue;
      for (const auto& [entry, bytes] :
           testing::ZipEntries(board_.Host(std::string(BoardFixture::kHomeDir) + name))) {
        for (const std::string& e : EntriesOf(bytes, caller())) ++count[e];
      }
    }
    for (const std::string& entry : EntriesOf(original_, caller())) {
      EXPECT_EQ(count[entry], 1) << where << ": " << entry.substr(0, 30);
    }
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Restores, RestoreCrashTest,
    ::testing::Values(
        RestoreCase{"DownloadListOnlyFlushed", false, CrashDisk::Model::kOnlyFlushed},
        RestoreCase{"DownloadListEntriesInOrder", false, CrashDisk::Model::kEntriesInOrder},
        RestoreCase{"CallerLogOnlyFlushed", true, CrashDisk::Model::kOnlyFlushed},
        RestoreCase{"CallerLogEntriesInOrder", true, CrashDisk::Model::kEntriesInOrder}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Restores, RestoreFaultTest,
    ::testing::Values(RestoreCase{"DownloadList", false, CrashDisk::Model::kOnlyFlushed},
                      RestoreCase{"CallerLog", true, CrashDisk::Model::kOnlyFlushed}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lorvant
