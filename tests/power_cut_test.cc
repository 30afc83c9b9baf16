// Power cuts at every flush, rename, link and delete of the output stage, on the crash disk
// (support/crash_disk.h): for each purge (Download.txt and a caller log; with lorzip, and
// with an archiver that fails), the whole output stage runs until the cut, the board is
// rebuilt as the cut left it, and the runs a sysop would make next (with lorzip) put every
// entry exactly once in the log or the archives, with the log whole. For a sample of first
// cuts, the first recovery run is cut too, at each of its own points.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "commit/background_release.h"
#include "commit/output.h"
#include "support/board_fixture.h"
#include "support/crash_disk.h"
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

struct PurgeCase {
  const char* name;
  LogEngine engine;
  bool archiverFails;  // the first run's archiver fails (exit 21); lorzip archives later
};

struct PowerCutCase {
  PurgeCase purge;
  CrashDisk::Model model;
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

class PowerCutTest : public ::testing::TestWithParam<PowerCutCase> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.path().empty());
    root_ = fs::path(scratch_.path()) / "c";
    fs::create_directories(fs::path(scratch_.path()) / "bin");
    if (purge().archiverFails) {
      testing::WriteHostFile(fs::path(scratch_.path()) / "bin/PKZIP",
                             "#!/bin/sh\necho 'PKZIP: the disk is gone' >&2\nexit 1\n");
      fs::permissions(fs::path(scratch_.path()) / "bin/PKZIP", fs::perms::owner_all);
    }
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

  // A board as before the first run: the log and an empty home directory.
  void FreshBoard() {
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
    testing::TestContext tc;
    ProgramContext& ctx = tc.ctx;
    // The files the run hands to the release thread close while their disk is still there.
    UseDisk use(ctx.files, disk);
    ctx.env = Environment(
        {"LORVANT_DRIVES=C=" + root_.string(),
         "PATH=" + (archiverFails ? fs::path(scratch_.path()) / "bin" : fs::path("/nonexistent"))
                       .string()});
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
    disk.CrashAfter(n);
    Run(disk, archiverFails);
    const bool cut = disk.crashed();
    disk.PowerCut();
    return cut;
  }

  // Every entry of the original exactly once in the log or the archives, none waiting, the
  // log whole: its kept entries in order.
  void ExpectExactlyOnce(const std::string& where) {
    std::map<std::string, int> count;
    const std::string log = testing::ReadHostFile(LogPath());
    for (const std::string& entry : Entries(log)) ++count[entry];
    for (const auto& file : fs::directory_iterator(Home())) {
      static const std::regex kArchive("[0-9]{4}(TXT|LOG)\\.[0-9]{3}");
      if (!std::regex_match(file.path().filename().string(), kArchive)) continue;
      for (const auto& [name, bytes] : testing::ZipEntries(file.path())) {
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
    const int code = Run(disk, purge().archiverFails);
    EXPECT_EQ(purge().archiverFails ? kExitNotArchived : -1, code);
    return disk.pointNames();
  }

  testing::ScratchDir scratch_;
  fs::path root_;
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
    if (!RunAndCut(disk, n, purge().archiverFails)) break;
    ++cuts;
    EXPECT_EQ(-1, Run(disk, false)) << Where(n, names);
    ExpectExactlyOnce(Where(n, names));
    if (HasFailure()) break;
  }
  EXPECT_GE(cuts, static_cast<int>(names.size()));
  std::cout << "[ points   ] " << cuts << " power cuts\n";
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
      ASSERT_TRUE(RunAndCut(disk, first, purge().archiverFails)) << Where(first, names);
      if (!RunAndCut(disk, second, false)) break;
      ++cuts;
      EXPECT_EQ(-1, Run(disk, false)) << Where(first, names, second);
      ExpectExactlyOnce(Where(first, names, second));
      if (HasFailure()) return;
    }
  }
  std::cout << "[ points   ] " << cuts << " second power cuts\n";
}

const PurgeCase kPurges[] = {
    {"DownloadListWithLorzip", LogEngine::kDownloadList, false},
    {"DownloadListWithAFailingArchiver", LogEngine::kDownloadList, true},
    {"CallerLogWithLorzip", LogEngine::kCallerLog, false},
    {"CallerLogWithAFailingArchiver", LogEngine::kCallerLog, true},
};

std::vector<PowerCutCase> AllCases() {
  std::vector<PowerCutCase> cases;
  for (CrashDisk::Model model :
       {CrashDisk::Model::kOnlyFlushed, CrashDisk::Model::kEntriesInOrder}) {
    for (const PurgeCase& purge : kPurges) cases.push_back({purge, model});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Purges, PowerCutTest, ::testing::ValuesIn(AllCases()),
                         [](const auto& info) {
                           return std::string(info.param.purge.name) +
                                  (info.param.model == CrashDisk::Model::kOnlyFlushed
                                       ? "OnlyFlushedSurvives"
                                       : "EntriesInOrderDataAsFlushed");
                         });

}  // namespace
}  // namespace lorvant
