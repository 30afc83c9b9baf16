// Power cuts at every flush, rename, link and delete of the output stage, on the crash disk
// (support/crash_disk.h): for each purge (Download.txt and a caller log; with lorzip, with an
// archiver that fails, and with one that fails after writing its archive), the whole output
// stage runs until the cut, the board is rebuilt as the cut left it, and the runs a sysop
// would make next (with lorzip) put every entry exactly once in the log or the archives, with
// the log whole. Every first cut is paired with every cut of the recovery that follows it,
// and that recovery runs on the rebuilt tree moved into another folder, seen under another
// device number and with inode numbers of its own (a board restored elsewhere, a file system
// mounted again). A failed flush at every flush of a purge leaves every entry once as well,
// and so does an archiver that flushes nothing of its work.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "commit/big_file_removal.h"
#include "commit/output.h"
#include "support/board_fixture.h"
#include "support/crash_disk.h"
#include "support/fault_disk.h"
#include "support/host_files.h"
#include "support/scratch_dir.h"
#include "support/test_context.h"
#include "system/exit_codes.h"
#include "system/file_host.h"
#include "system/program_end.h"

namespace lorvant {
namespace {

namespace fs = std::filesystem;
using testing::CrashDisk;

constexpr std::size_t kRecordSize = 64;

// The first run's archiver; the runs after it archive with lorzip.
enum class Archiver {
  kLorzip,
  kFails,              // exits 1 and writes nothing (exit 21)
  kFailsAfterWriting,  // lorzip writes the archive, then the archiver exits 1
};

struct PurgeCase {
  const char* name;
  LogEngine engine;
  Archiver archiver;
  bool archiverFails = archiver == Archiver::kFails;
};

struct PowerCutCase {
  PurgeCase purge;
  CrashDisk::Model model;
  int shard = 0;  // which first cuts of the pairs (first % kShards), for the pairs' test
};

void PrintTo(const PowerCutCase& c, std::ostream* os) { *os << c.purge.name; }

std::string Record(char fill, int n) {
  std::string text = std::to_string(n) + " CALL OF " + std::string(1, fill);
  text.resize(kRecordSize - 2, fill);
  return text + "\r\n";
}

std::string Line(int n) {
  return std::to_string(n) + ",JOHN DOE,12-01-2026,1,FILE" + std::to_string(n) + ".ZIP\r\n";
}

// A copy of the tree from under to (which must not exist), files, folders and modes, with
// every hard link a hard link again.
void CopyTree(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  fs::create_directories(to);
  std::map<std::pair<dev_t, ino_t>, fs::path> copied;
  for (const auto& entry : fs::recursive_directory_iterator(from)) {
    const fs::path target = to / fs::relative(entry.path(), from);
    struct stat st {};
    if (::lstat(entry.path().c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      fs::create_directory(target);
    } else if (auto first = copied.find({st.st_dev, st.st_ino}); first != copied.end()) {
      fs::create_hard_link(first->second, target);
    } else {
      fs::copy_file(entry.path(), target);
      copied[{st.st_dev, st.st_ino}] = target;
    }
    fs::permissions(target, static_cast<fs::perms>(st.st_mode & 07777));
  }
}

class PowerCutTest : public ::testing::TestWithParam<PowerCutCase> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.path().empty());
    root_ = fs::path(scratch_.path()) / "c";
    fs::create_directories(fs::path(scratch_.path()) / "bin");
    fs::create_directories(fs::path(scratch_.path()) / "bin-after");
    testing::WriteHostFile(fs::path(scratch_.path()) / "bin/PKZIP",
                           "#!/bin/sh\necho 'PKZIP: the disk is gone' >&2\nexit 1\n");
    testing::WriteHostFile(fs::path(scratch_.path()) / "bin-after/PKZIP",
                           "#!/bin/sh\n'" LORVANT_BINARY_DIR
                           "/lorzip' \"$@\" >/dev/null || exit 2\n"
                           "echo 'PKZIP: cannot flush the folder' >&2\nexit 1\n");
    fs::permissions(fs::path(scratch_.path()) / "bin/PKZIP", fs::perms::owner_all);
    fs::permissions(fs::path(scratch_.path()) / "bin-after/PKZIP", fs::perms::owner_all);
    first_ = root_;
    for (int i = 1; i <= 12; ++i) {
      const bool purged = i % 3 != 1;
      const std::string entry = caller() ? Record(purged ? 'P' : 'K', i) : Line(i);
      original_ += entry;
      (purged ? purged_ : kept_).push_back(entry);
    }
  }

  const PurgeCase& purge() const { return GetParam().purge; }
  bool caller() const { return purge().engine == LogEngine::kCallerLog; }
  std::string LogName() const { return caller() ? "CALLER1" : "DOWNLOAD.TXT"; }
  fs::path LogPath() const { return root_ / "PCB" / LogName(); }
  fs::path Home() const { return root_ / "LORVANT"; }
  std::string Heading() const { return std::string(kRecordSize - 2, '*') + "\r\n"; }

  // A board as before the first run: the log and an empty home directory, in the first folder.
  void FreshBoard() {
    fs::remove_all(root_);
    root_ = first_;
    fs::remove_all(root_);
    fs::create_directories(root_ / "PCB");
    fs::create_directories(Home());
    testing::WriteHostFile(LogPath(), original_);
  }

  std::vector<std::string> Entries(const std::string& bytes) const {
    std::vector<std::string> entries;
    if (caller()) {
      for (std::size_t at = 0; at + kRecordSize <= bytes.size(); at += kRecordSize) {
        entries.push_back(bytes.substr(at, kRecordSize));
      }
    } else {
      for (std::size_t at = 0; at < bytes.size();) {
        std::size_t end = bytes.find("\r\n", at);
        end = end == std::string::npos ? bytes.size() : end + 2;
        entries.push_back(bytes.substr(at, end - at));
        at = end;
      }
    }
    return entries;
  }

  // One run of the output stage as an engine makes it: the log judged as it is now (every
  // entry of the purged set goes, the heading of a caller log's side files is the engine's),
  // the side files written, FinishOutput. The exit code, or -1 when the purge was complete.
  int Run(Disk& disk, bool archiverFails) {
    return Run(disk, archiverFails ? Archiver::kFails : Archiver::kLorzip);
  }
  int Run(Disk& disk, Archiver archiver) {
    testing::TestContext tc;
    ProgramContext& ctx = tc.ctx;
    // The files the run hands to the release thread close while their disk is still there.
    UseDisk use(ctx.files, disk);
    const fs::path bin = archiver == Archiver::kFails ? fs::path(scratch_.path()) / "bin"
                         : archiver == Archiver::kFailsAfterWriting
                             ? fs::path(scratch_.path()) / "bin-after"
                             : fs::path("/nonexistent");
    ctx.env = Environment(
        {"LORVANT_DRIVES=C=" + root_.string(), "PATH=" + bin.string(), "LORZIP_THREADS=1"});
    ctx.install.HomeDir = "C:\\LORVANT\\";
    ctx.programPath = std::string(LORVANT_BINARY_DIR) + "/lorpurge";
    const std::string boardDir = "C:\\PCB";
    std::copy(boardDir.begin(), boardDir.end(), ctx.board.NodeRecord.begin() + 4);
    ctx.err.SiteCode = 3;
    ctx.err.OpenFileCode = 3;
    try {
      PurgeFiles files = PrepareOutput(ctx, "C:\\PCB\\" + LogName(), purge().engine);
      const std::string log = testing::ReadHostFile(files.logHost);
      std::string kept = caller() ? Heading() : "", purged = kept;
      bool any = false;
      for (const std::string& entry : Entries(log)) {
        const bool goes = std::count(purged_.begin(), purged_.end(), entry) != 0;
        if (caller() && entry == Heading()) continue;
        (goes ? purged : kept) += entry;
        any |= goes;
      }
      ctx.channels.Get(kNewChannel)->Write(kept);
      ctx.channels.Get(kOldChannel)->Write(purged);
      const uint32_t crc =
          static_cast<uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(log.data()), log.size()));
      if (FinishOutput(ctx, any, files, {static_cast<int64_t>(log.size()), crc},
                       caller() ? "LOG." : "TXT.") != FinishResult::kShowTotals) {
        return kExitLogNotReplaced;
      }
      return -1;
    } catch (const ProgramEnd& end) {
      return end.code;
    }
  }

  // Runs the stage on the crash disk with the power cut after its nth point; false when it
  // ended before.
  bool RunAndCut(CrashDisk& disk, int n, bool archiverFails) {
    return RunAndCut(disk, n, archiverFails ? Archiver::kFails : Archiver::kLorzip);
  }
  bool RunAndCut(CrashDisk& disk, int n, Archiver archiver) {
    disk.CrashAfter(n);
    Run(disk, archiver);
    const bool cut = disk.crashed();
    disk.PowerCut();
    return cut;
  }

  // Every entry of the original exactly once in the log or the archives, none waiting, the
  // log whole: its kept entries in order.
  // outsideToolsToo: the archives are tested with unzip and 7z as well.
  void ExpectExactlyOnce(const std::string& where, bool outsideToolsToo = true) {
    std::map<std::string, int> count;
    const std::string log = testing::ReadHostFile(LogPath());
    for (const std::string& entry : Entries(log)) ++count[entry];
    for (const auto& file : fs::directory_iterator(Home())) {
      static const std::regex kArchive("[0-9]{4}(TXT|LOG)\\.[0-9]{3}");
      if (!std::regex_match(file.path().filename().string(), kArchive)) continue;
      for (const auto& [name, bytes] : testing::ZipEntries(file.path(), outsideToolsToo)) {
        for (const std::string& entry : Entries(bytes)) ++count[entry];
      }
    }
    for (const std::string& entry : Entries(original_)) {
      EXPECT_EQ(1, count[entry]) << where << ": " << entry.substr(0, 20);
    }
    std::string keptInOrder = caller() ? Heading() : "";
    for (const std::string& entry : kept_) keptInOrder += entry;
    EXPECT_EQ(keptInOrder, log) << where << ": the log is not its kept entries";
    std::vector<std::string> waiting;
    if (fs::exists(Home() / "PENDING")) {
      for (const auto& entry : fs::recursive_directory_iterator(Home() / "PENDING")) {
        waiting.push_back(fs::relative(entry.path(), Home()).string());
      }
    }
    EXPECT_TRUE(waiting.empty()) << where << ": left in PENDING: " << waiting.front();
    for (const auto& entry : fs::directory_iterator(root_ / "PCB")) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == LogName() || name == "LORVANT.ERR") << where << ": left: " << name;
    }
  }

  std::string Where(int first, const std::vector<std::string>& names, int second = 0) const {
    std::string text = "cut after point " + std::to_string(first) + " (" +
                       (first <= static_cast<int>(names.size()) ? names[first - 1] : "?") + ")";
    if (second > 0) text += ", and the recovery cut after its point " + std::to_string(second);
    return text;
  }

  // The crash points of a run that nothing cuts, from a fresh board.
  std::vector<std::string> PointsOfARun() {
    FreshBoard();
    CrashDisk disk(PosixDiskInstance(), root_.string(), GetParam().model);
    disk.CrashAfter(0);
    const int code = Run(disk, purge().archiver);
    EXPECT_EQ(purge().archiverFails ? kExitNotArchived : -1, code);
    return disk.pointNames();
  }

  // The rebuilt tree moved into another folder, where the recovery finds it through
  // LORVANT_DRIVES, on a disk that reports another device number and inodes of its own.
  std::unique_ptr<CrashDisk> MovedElsewhere() {
    const fs::path other = fs::path(scratch_.path()) / "restored";
    fs::remove_all(other);
    fs::rename(root_, other);
    root_ = other;
    return std::make_unique<CrashDisk>(PosixDiskInstance(), root_.string(), GetParam().model,
                                       uint64_t{1} << 20);
  }

  testing::ScratchDir scratch_;
  fs::path root_, first_;
  std::string original_;
  std::vector<std::string> kept_, purged_;
};

TEST_P(PowerCutTest, EveryEntryIsExactlyOnceAfterACutAtAnyPointAndTheRecovery) {
  const std::vector<std::string> names = PointsOfARun();
  ASSERT_GT(names.size(), 10u);
  int cuts = 0;
  for (int n = 1; n <= static_cast<int>(names.size()) + 1; ++n) {
    FreshBoard();
    CrashDisk disk(PosixDiskInstance(), root_.string(), GetParam().model);
    if (!RunAndCut(disk, n, purge().archiver)) break;
    ++cuts;
    EXPECT_EQ(-1, Run(disk, false)) << Where(n, names);
    ExpectExactlyOnce(Where(n, names));
    if (HasFailure()) break;
  }
  EXPECT_GE(cuts, static_cast<int>(names.size()));
  std::cout << "[ points   ] " << cuts << " power cuts\n";
}

// An archiver that flushes nothing of its work (as zip and many PKZIPs do not): the archive
// reaches the disk only as far as the program flushes it before the waiting copy goes.
TEST_P(PowerCutTest, EveryEntryIsExactlyOnceWhenTheArchiverFlushesNothing) {
  const std::vector<std::string> names = PointsOfARun();
  int cuts = 0;
  for (int n = 1; n <= static_cast<int>(names.size()) + 1; ++n) {
    FreshBoard();
    CrashDisk disk(PosixDiskInstance(), root_.string(), GetParam().model);
    disk.ForeignWorkFlushed(false);
    if (!RunAndCut(disk, n, purge().archiver)) break;
    ++cuts;
    EXPECT_EQ(-1, Run(disk, false)) << Where(n, names);
    ExpectExactlyOnce(Where(n, names) + ", the archiver flushing nothing");
    if (HasFailure()) break;
  }
  EXPECT_GE(cuts, static_cast<int>(names.size()));
}

TEST_P(PowerCutTest, EveryEntryIsExactlyOnceAfterASecondCutDuringTheRecovery) {
  const std::vector<std::string> names = PointsOfARun();
  ASSERT_GT(names.size(), 10u);
  const int count = static_cast<int>(names.size());
  int cuts = 0;
  for (int first : {count / 3, count / 2, (3 * count) / 4, count}) {
    for (int second = 1;; ++second) {
      FreshBoard();
      CrashDisk disk(PosixDiskInstance(), root_.string(), GetParam().model);
      ASSERT_TRUE(RunAndCut(disk, first, purge().archiver)) << Where(first, names);
      if (!RunAndCut(disk, second, false)) break;
      ++cuts;
      EXPECT_EQ(-1, Run(disk, false)) << Where(first, names, second);
      ExpectExactlyOnce(Where(first, names, second));
      if (HasFailure()) return;
    }
  }
  std::cout << "[ points   ] " << cuts << " second power cuts\n";
}

// A flush that fails (an I/O error) at each flush of a file or a folder that a purge makes,
// one at a time: whatever the run then ends with, the next run leaves every entry once.
class FailedFlushTest : public PowerCutTest {};

TEST_P(FailedFlushTest, AFailedFlushAtEveryFlushOfAPurgeLeavesEveryEntryOnce) {
  FaultDisk faults(PosixDiskInstance());
  FreshBoard();
  Run(faults, purge().archiver);
  const int files = faults.Calls(DiskOp::kSync), folders = faults.Calls(DiskOp::kSyncFolder);
  ASSERT_GT(files, 2);
  ASSERT_GT(folders, 2);
  for (const auto& [op, calls] :
       {std::pair{DiskOp::kSync, files}, {DiskOp::kSyncFolder, folders}}) {
    for (int n = 1; n <= calls; ++n) {
      const std::string where = std::string(op == DiskOp::kSync ? "file" : "folder") + " flush " +
                                std::to_string(n) + " failed";
      FreshBoard();
      faults.Clear();
      faults.FailNth(op, n, EIO);
      const int before = faults.Failed();
      Run(faults, purge().archiver);
      EXPECT_EQ(before + 1, faults.Failed()) << where << ": the run made no such flush";
      faults.Clear();
      EXPECT_EQ(-1, Run(faults, Archiver::kLorzip)) << where;
      ExpectExactlyOnce(where);
      if (HasFailure()) return;
    }
  }
  std::cout << "[ points   ] " << files << " file flushes, " << folders << " folder flushes\n";
}

// Every first cut of the run paired with every cut of the recovery after it (and with none),
// the recovery on the rebuilt tree in another folder under another device number. The pairs
// are split by their first cut into shards of their own, which run side by side.
constexpr int kShards = 4;

class PowerCutPairsTest : public PowerCutTest {};

TEST_P(PowerCutPairsTest, EveryPairOfCutsLeavesEveryEntryOnceWithTheRecoveryElsewhere) {
  const std::vector<std::string> names = PointsOfARun();
  ASSERT_GT(names.size(), 10u);
  const int count = static_cast<int>(names.size());
  const fs::path snapshot = fs::path(scratch_.path()) / "after-the-first-cut";
  int pairs = 0;
  for (int first = 1 + GetParam().shard; first <= count; first += kShards) {
    FreshBoard();
    {
      CrashDisk disk(PosixDiskInstance(), root_.string(), GetParam().model);
      ASSERT_TRUE(RunAndCut(disk, first, purge().archiver)) << Where(first, names);
    }
    // What the first cut left is the same for every second cut: kept once, and laid out
    // again in the other folder for each.
    CopyTree(root_, snapshot);
    for (int second = 0;; ++second) {
      fs::remove_all(root_);
      CopyTree(snapshot, first_);
      root_ = first_;
      std::unique_ptr<CrashDisk> disk = MovedElsewhere();
      if (second > 0 && !RunAndCut(*disk, second, Archiver::kLorzip)) break;
      ++pairs;
      EXPECT_EQ(-1, Run(*disk, Archiver::kLorzip)) << Where(first, names, second);
      // libzip reads the archives; the outside tools test those of the tests above.
      ExpectExactlyOnce(Where(first, names, second) + ", the recovery in another folder", false);
      if (HasFailure()) return;
    }
  }
  std::cout << "[ points   ] " << pairs << " pairs of cuts (" << count << " points a run)\n";
}

const PurgeCase kPurges[] = {
    {"DownloadListWithLorzip", LogEngine::kDownloadList, Archiver::kLorzip},
    {"DownloadListWithAFailingArchiver", LogEngine::kDownloadList, Archiver::kFails},
    {"DownloadListWithAnArchiverThatFailsAfterWriting", LogEngine::kDownloadList,
     Archiver::kFailsAfterWriting},
    {"CallerLogWithLorzip", LogEngine::kCallerLog, Archiver::kLorzip},
    {"CallerLogWithAFailingArchiver", LogEngine::kCallerLog, Archiver::kFails},
    {"CallerLogWithAnArchiverThatFailsAfterWriting", LogEngine::kCallerLog,
     Archiver::kFailsAfterWriting},
};

// The pairs for lorzip and for an archiver that fails after writing; one that fails without
// writing ends the first run where lorzip's would go on, and its pairs are those of lorzip's
// up to there (its first cuts are all in the tests above).
std::vector<PowerCutCase> AllCases(int shards, bool bothModels = true) {
  std::vector<PowerCutCase> cases;
  for (CrashDisk::Model model :
       {CrashDisk::Model::kOnlyFlushed, CrashDisk::Model::kEntriesInOrder}) {
    if (!bothModels && model != CrashDisk::Model::kOnlyFlushed) continue;
    for (const PurgeCase& purge : kPurges) {
      if (shards > 1 && purge.archiver == Archiver::kFails) continue;
      for (int shard = 0; shard < shards; ++shard) cases.push_back({purge, model, shard});
    }
  }
  return cases;
}

std::string CaseName(const ::testing::TestParamInfo<PowerCutCase>& info, bool sharded) {
  return std::string(info.param.purge.name) +
         (info.param.model == CrashDisk::Model::kOnlyFlushed ? "OnlyFlushedSurvives"
                                                             : "EntriesInOrderDataAsFlushed") +
         (sharded ? "Shard" + std::to_string(info.param.shard) : std::string());
}

INSTANTIATE_TEST_SUITE_P(Purges, PowerCutTest, ::testing::ValuesIn(AllCases(1)),
                         [](const auto& info) { return CaseName(info, false); });
// A failed flush is the same on every disk: no power cut comes.
INSTANTIATE_TEST_SUITE_P(Purges, FailedFlushTest, ::testing::ValuesIn(AllCases(1, false)),
                         [](const auto& info) { return std::string(info.param.purge.name); });
INSTANTIATE_TEST_SUITE_P(Purges, PowerCutPairsTest, ::testing::ValuesIn(AllCases(kShards)),
                         [](const auto& info) { return CaseName(info, true); });

}  // namespace
}  // namespace lorvant
