// The output stage on a real board tree in a temporary folder: real side files, a real
// rename over the log, the real archiver (lorzip beside lorpurge, or stub PKZIP scripts on
// PATH), real ZIP files read back with libzip, unzip and 7z, a real full disk and a lock
// held by a real other process.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "commit/output.h"
#include "commit/pending_folder.h"
#include "commit/scanned_log.h"
#include "gtest/gtest.h"
#include "support/board_fixture.h"
#include "support/fault_disk.h"
#include "support/other_process.h"
#include "support/scratch_dir.h"
#include "support/test_context.h"
#include "system/exit_codes.h"
#include "system/program_end.h"
#include "system/program_error.h"

namespace lorvant {
namespace {

namespace fs = std::filesystem;
using testing::TestContext;

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

uint32_t Crc32(const std::string& bytes) {
  return static_cast<uint32_t>(
      crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

void AppendBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << bytes;
}

// Lines "NNNN,USER,12-01-2026,X,FILE.ZIP" padded to width bytes with their CR LF.
std::string Lines(int first, int count, std::size_t width = 40) {
  std::string text;
  for (int i = first; i < first + count; ++i) {
    std::string line = std::to_string(i) + ",JOHN DOE,12-01-2026,1,FILE" + std::to_string(i);
    line.resize(width - 2, ' ');
    text += line + "\r\n";
  }
  return text;
}

// The bytes of one entry of a ZIP archive, or "<missing>".
std::string ZipEntry(const fs::path& archive, const std::string& name) {
  int err = 0;
  zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, &err);
  if (zip == nullptr) return "<no archive>";
  std::string bytes = "<missing>";
  zip_stat_t st;
  if (zip_stat(zip, name.c_str(), 0, &st) == 0) {
    zip_file_t* file = zip_fopen(zip, name.c_str(), 0);
    bytes.assign(st.size, '\0');
    zip_fread(file, bytes.data(), st.size);
    zip_fclose(file);
  }
  zip_close(zip);
  return bytes;
}

int Shell(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str());
}

class OutputStageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.path().empty());
    root_ = scratch_.path();
    fs::create_directories(root_ / "c/PCB");
    fs::create_directories(root_ / "c/LORVANT");
    fs::create_directories(root_ / "bin");
    tc_ = std::make_unique<TestContext>();
    SetUpContext(*tc_);
  }

  void TearDown() override {
    useFaults_.reset();
    tc_.reset();
    files_ = PurgeFiles();
    if (!immutable_.empty()) Shell("chattr -i " + immutable_.string());
    if (mounted_) umount2((root_ / "c/PCB").c_str(), MNT_DETACH);
  }

  void SetUpContext(TestContext& tc) {
    ProgramContext& ctx = tc.ctx;
    ctx.env = Environment(
        {"LORVANT_DRIVES=C=" + (root_ / "c").string(), "PATH=" + (root_ / "bin").string()});
    ctx.install.HomeDir = "C:\\LORVANT\\";
    ctx.programPath = std::string(LORVANT_BINARY_DIR) + "/lorpurge";
    const std::string boardDir = "C:\\PCB";
    std::copy(boardDir.begin(), boardDir.end(), ctx.board.NodeRecord.begin() + 4);
    ctx.err.SiteCode = 3;
    ctx.err.OpenFileCode = 3;
  }

  // A fresh run of the program: a new context (the earlier one's lock goes with it).
  // faults_, when in place, stays in place for it.
  void NextRun() {
    const bool faults = useFaults_.has_value();
    useFaults_.reset();
    tc_ = std::make_unique<TestContext>();
    SetUpContext(*tc_);
    if (faults) useFaults_.emplace(tc_->ctx.files, faults_);
  }

  ProgramContext& ctx() { return tc_->ctx; }
  fs::path Home() const { return root_ / "c/LORVANT"; }
  fs::path Pcb() const { return root_ / "c/PCB"; }
  // No name of ours ("lorvant-": the old log's second name, a temporary file) is left
  // beside the log; what fails is said with what.
  void ExpectNothingOfOursBesideTheLog(const std::string& what) const {
    for (const auto& entry : fs::directory_iterator(Pcb())) {
      EXPECT_EQ(entry.path().filename().string().find("lorvant-"), std::string::npos)
          << what << ": " << entry.path();
    }
  }

  void StubArchiver(const std::string& body) {
    fs::path stub = root_ / "bin/PKZIP";
    WriteBytes(stub, "#!/bin/sh\n" + body + "\n");
    fs::permissions(stub, fs::perms::owner_all);
  }

  // Prepares the output, writes the side files as an engine's scan would, and finishes.
  // Returns the exit code when the program ended, -1 when FinishOutput returned.
  int Purge(const std::string& kept, const std::string& purged,
            const std::string& logName = "DOWNLOAD.TXT",
            LogEngine engine = LogEngine::kDownloadList, const std::string& kind = "TXT.") {
    try {
      files_ = PrepareOutput(ctx(), "C:\\PCB\\" + logName, engine);
      ctx().channels.Get(kNewChannel)->Write(kept);
      ctx().channels.Get(kOldChannel)->Write(purged);
      int64_t scanned = static_cast<int64_t>(fs::file_size(files_.logHost));
      if (beforeFinish_) beforeFinish_();
      result_ = FinishOutput(ctx(), !purged.empty(), files_,
                             {scanned, Crc32(ReadBytes(files_.logHost).substr(0, scanned))}, kind);
      return -1;
    } catch (const ProgramEnd& end) {
      return end.code;
    }
  }

  bool Reported(const std::string& line) const {
    for (const std::string& r : tc_->backend.reports) {
      if (r.find(line) != std::string::npos) return true;
    }
    return false;
  }

  std::vector<std::string> PendingFiles() const {
    std::vector<std::string> found;
    if (!fs::exists(Home() / "PENDING")) return found;
    for (const auto& entry : fs::recursive_directory_iterator(Home() / "PENDING")) {
      // The records beside a waiting file are no waiting file.
      const std::string name = entry.path().filename().string();
      if (entry.is_regular_file() && name != "ARCHIVE" && name != "SCANNED") {
        found.push_back(fs::relative(entry.path(), Home()).string());
      }
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  testing::ScratchDir scratch_;
  fs::path root_;
  // The host's failures where the host cannot be made to fail (no root, no immutable files):
  // declared before the run's files, which close through it.
  FaultDisk faults_{PosixDiskInstance()};
  std::unique_ptr<TestContext> tc_;
  PurgeFiles files_;
  FinishResult result_ = FinishResult::kPurgeFileMissing;
  std::function<void()> beforeFinish_;
  bool mounted_ = false;
  fs::path immutable_;
  std::optional<UseDisk> useFaults_;  // faults_ in place in the run's files for the test
};

TEST_F(OutputStageTest, NothingPurgedLeavesTheLogAsItWas) {
  const std::string log = Lines(1, 5);
  WriteBytes(Pcb() / "DOWNLOAD.TXT", log);
  fs::last_write_time(Pcb() / "DOWNLOAD.TXT",
                      fs::file_time_type::clock::now() - std::chrono::hours(48));
  auto mtime = fs::last_write_time(Pcb() / "DOWNLOAD.TXT");

  EXPECT_EQ(Purge(log, ""), -1);

  EXPECT_EQ(result_, FinishResult::kShowTotals);
  EXPECT_EQ(ReadBytes(Pcb() / "DOWNLOAD.TXT"), log);
  EXPECT_EQ(fs::last_write_time(Pcb() / "DOWNLOAD.TXT"), mtime);
  EXPECT_FALSE(fs::exists(Pcb() / "DOWNLOAD.NEW"));
  EXPECT_FALSE(fs::exists(Pcb() / "DOWNLOAD.OLD"));
  EXPECT_FALSE(fs::exists(Home() / "1222TXT.001"));
  EXPECT_TRUE(PendingFiles().empty());
  EXPECT_EQ(tc_->backend.childRuns, 0);
}

TEST_F(OutputStageTest, PurgeReplacesTheLogAndArchivesThePurgedLines) {
  // The board's files name it DOWNLOAD.TXT; on the host it is Download.txt.
  const std::string kept = Lines(1, 3), purged = Lines(4, 2);
  WriteBytes(Pcb() / "Download.txt", kept + purged);
  fs::permissions(Pcb() / "Download.txt",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_EQ(chown((Pcb() / "Download.txt").c_str(), 1234, 4321), 0);

  EXPECT_EQ(Purge(kept, purged), -1);

  EXPECT_EQ(result_, FinishResult::kShowTotals);
  EXPECT_EQ(ReadBytes(Pcb() / "Download.txt"), kept);
  struct stat st;
  ASSERT_EQ(stat((Pcb() / "Download.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_uid, 1234u);
  EXPECT_EQ(st.st_gid, 4321u);
  EXPECT_FALSE(fs::exists(Pcb() / "DOWNLOAD.NEW"));
  EXPECT_FALSE(fs::exists(Pcb() / "DOWNLOAD.OLD"));
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(Pcb())) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"Download.txt"})
      << "the log keeps its host name and nothing else remains beside it";

  fs::path archive = Home() / "1222TXT.001";
  EXPECT_EQ(ZipEntry(archive, "DOWNLOAD.OLD"), purged);
  EXPECT_EQ(Shell("unzip -t " + archive.string()), 0);
  EXPECT_EQ(Shell("7z t " + archive.string()), 0);
  EXPECT_TRUE(PendingFiles().empty());
  EXPECT_EQ(tc_->backend.childRuns, 1);
  // The banner shows the command line that runs, in the folder where it runs: the file's,
  // so that the archiver is given the bare name it stores.
  EXPECT_TRUE(Reported(std::string(LORVANT_BINARY_DIR) +
                       "/lorzip -ex -m ../../../1222TXT.001 DOWNLOAD.OLD   (in " + Home().string() +
                       "/PENDING/00000001.TXT/ZIP)"));
  EXPECT_TRUE(fs::exists(Home() / "LORVANT.LCK")) << "the lock file is never deleted";
}

TEST_F(OutputStageTest, CallerLogIsArchivedAsLogKindUnderItsOwnName) {
  std::string heading = std::string(62, '*') + "\r\n";
  std::string kept = heading + std::string(62, 'K') + "\r\n";
  std::string purged = heading + std::string(62, 'P') + "\r\n";
  WriteBytes(Pcb() / "CALLER1", std::string(62, 'K') + "\r\n" + std::string(62, 'P') + "\r\n");

  EXPECT_EQ(Purge(kept, purged, "CALLER1", LogEngine::kCallerLog, "LOG."), -1);

  EXPECT_EQ(files_.newName, "C:\\PCB\\CALLER1.NEW");
  EXPECT_EQ(files_.oldName, "C:\\PCB\\CALLER1.OLD");
  EXPECT_EQ(ReadBytes(Pcb() / "CALLER1"), kept);
  EXPECT_EQ(ZipEntry(Home() / "1222LOG.001", "CALLER1.OLD"), purged);
  EXPECT_FALSE(fs::exists(Pcb() / "CALLER1.NEW"));
}

TEST_F(OutputStageTest, ArchivesOfOneDayAreNumberedAndAFreedNumberIsReused) {
  for (int run = 0; run < 2; ++run) {
    WriteBytes(Pcb() / "DOWNLOAD.TXT", Lines(1, 2) + Lines(10 + run, 1));
    NextRun();
    ASSERT_EQ(Purge(Lines(1, 2), Lines(10 + run, 1)), -1);
  }
  EXPECT_EQ(ZipEntry(Home() / "1222TXT.001", "DOWNLOAD.OLD"), Lines(10, 1));
  EXPECT_EQ(ZipEntry(Home() / "1222TXT.002", "DOWNLOAD.OLD"), Lines(11, 1));

  fs::remove(Home() / "1222TXT.001");
  WriteBytes(Pcb() / "DOWNLOAD.TXT", Lines(1, 2) + Lines(12, 1));
  NextRun();
  ASSERT_EQ(Purge(Lines(1, 2), Lines(12, 1)), -1);
  EXPECT_EQ(ZipEntry(Home() / "1222TXT.001", "DOWNLOAD.OLD"), Lines(12, 1));
}

TEST_F(OutputStageTest, TheTenthArchiveOfADayEndsIn010) {
  for (int n = 1; n <= 9; ++n) WriteBytes(Home() / ("1222TXT.00" + std::to_string(n)), "x");
  WriteBytes(Pcb() / "DOWNLOAD.TXT", Lines(1, 2));
  ASSERT_EQ(Purge(Lines(1, 1), Lines(2, 1)), -1);
  EXPECT_EQ(ZipEntry(Home() / "1222TXT.010", "DOWNLOAD.OLD"), Lines(2, 1));
}

TEST_F(OutputStageTest, WhenAllNumbersAreTakenThe998ArchiveReceivesTheEntry) {
  for (int n = 1; n <= 997; ++n) {
    std::string nnn = std::to_string(n);
    WriteBytes(Home() / ("1222TXT." + std::string(3 - nnn.size(), '0') + nnn), "x");
  }
  // A real archive 998 with an entry of its own, which must survive.
  WriteBytes(root_ / "OTHER.TXT", "earlier entry\r\n");
  ASSERT_EQ(Shell("cd " + root_.string() + " && zip -q " + (Home() / "1222TXT.998").string() +
                  " OTHER.TXT"),
            0);
  WriteBytes(Pcb() / "DOWNLOAD.TXT", Lines(1, 2));

  ASSERT_EQ(Purge(Lines(1, 1), Lines(2, 1)), -1);

  EXPECT_EQ(ZipEntry(Home() / "1222TXT.998", "DOWNLOAD.OLD"), Lines(2, 1));
  EXPECT_EQ(ZipEntry(Home() / "1222TXT.998", "OTHER.TXT"), "earlier entry\r\n");

  // Once more: the archive gets a second entry beside the first, which stays.
  WriteBytes(Pcb() / "DOWNLOAD.TXT", Lines(1, 1) + Lines(3, 1));
  NextRun();
  ASSERT_EQ(Purge(Lines(1, 1), Lines(3, 1)), -1);
  EXPECT_EQ(ZipEntry(Home() / "1222TXT.998", "DOWNLOAD.OLD"), Lines(2, 1));
  EXPECT_EQ(ZipEntry(Home() / "1222TXT.998", "DOWNLOAD~2.OLD"), Lines(3, 1));
  EXPECT_FALSE(fs::exists(Home() / "1222TXT.999"));
}

struct FailingArchiver {
  const char* name;
  const char* script;
  const char* logged;
};

// A purge whose archiver failed: the log holds the kept entries, the purged ones wait whole in
// the pending folder, and the error log names the failure (and a program that could not
// start, by its path and the host's cause).
class FailedArchiverTest : public OutputStageTest {
 protected:
  void ExpectPurgedEntriesWait(const FailingArchiver& archiver, const std::string& kept,
                               const std::string& purged) {
    EXPECT_EQ(ReadBytes(Pcb() / "DOWNLOAD.TXT"), kept) << "the log was replaced before archiving";
    ASSERT_EQ(PendingFiles(), std::vector<std::string>{"PENDING/00000001.TXT/DOWNLOAD.OLD"});
    EXPECT_EQ(ReadBytes(Home() / "PENDING/00000001.TXT/DOWNLOAD.OLD"), purged);
    EXPECT_NE(ReadBytes(Pcb() / "LORVANT.ERR").find(archiver.logged), std::string::npos)
        << ReadBytes(Pcb() / "LORVANT.ERR");
    if (archiver.script == nullptr) {
      // The program that could not start, by its path, and the host's cause.
      const std::string program = (root_ / "nowhere/lorzip").string();
      EXPECT_NE(
          ReadBytes(Pcb() / "LORVANT.ERR").find("start " + program + ": No such file or directory"),
          std::string::npos)
          << ReadBytes(Pcb() / "LORVANT.ERR");
    }
  }
};

void PrintTo(const FailingArchiver& archiver, std::ostream* os) { *os << archiver.name; }

class ArchiverFailureTest : public FailedArchiverTest,
                            public ::testing::WithParamInterface<FailingArchiver> {};

TEST_P(ArchiverFailureTest, KeepsThePurgedEntriesPendingAndTheNextRunArchivesThem) {
  const std::string kept = Lines(1, 3), purged = Lines(4, 2);
  WriteBytes(Pcb() / "DOWNLOAD.TXT", kept + purged);
  if (GetParam().script != nullptr) {
    StubArchiver(GetParam().script);
  } else {
    ctx().programPath = (root_ / "nowhere/lorpurge").string();  // no PKZIP, no lorzip
  }

  EXPECT_EQ(Purge(kept, purged), kExitNotArchived);

  ASSERT_NO_FATAL_FAILURE(ExpectPurgedEntriesWait(GetParam(), kept, purged));

  // The next run, with a working archiver, archives the waiting entries before its own purge.
  fs::remove(root_ / "bin/PKZIP");
  NextRun();
  const std::string purgedNow = Lines(2, 1);
  WriteBytes(Pcb() / "DOWNLOAD.TXT", kept);
  EXPECT_EQ(Purge(Lines(1, 1) + Lines(3, 1), purgedNow), -1);
  EXPECT_EQ(ZipEntry(Home() / "1222TXT.001", "DOWNLOAD.OLD"), purged);
  EXPECT_EQ(ZipEntry(Home() / "1222TXT.002", "DOWNLOAD.OLD"), purgedNow);
  EXPECT_TRUE(PendingFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Archivers, ArchiverFailureTest,
    ::testing::Values(FailingArchiver{"ExitsWithOne", "exit 1", "Archiver failed: exit status 1"},
                      // Deletes its input as -m asks, but writes no archive.
                      FailingArchiver{"SucceedsButWritesNothing", "rm -f \"$4\"; exit 0",
                                      "Archive check failed: 1222TXT.001"},
                      FailingArchiver{"Missing", nullptr, "Archiver failed: could not start "}),
    [](const auto& info) { return std::string(info.param.name); });

// An archiver that writes the archive and then fails, or says it failed (an archiver that
// cannot remove its input, or flush the folder, after storing it), or is killed after it has
// written: its archive holds the waiting file whole, so the waiting copy goes as after a
// success, and the next run archives nothing again. The failure stays visible: a warning in
// the account and LORVANT.ERR, with what the archiver said; the exit code stays 10.
TEST_F(OutputStageTest, AnArchiverThatFailsAfterWritingTheArchiveEndsTheWaitingCopyWithAWarning) {
  const std::vector<std::pair<std::string, std::string>> archivers = {
      {"exits 1",
       "'" LORVANT_BINARY_DIR "/lorzip' \"$@\" >/dev/null; echo 'PKZIP: oops' >&2; exit 1"},
      {"is killed", "'" LORVANT_BINARY_DIR "/lorzip' \"$@\" >/dev/null; kill -9 $$"}};
  for (const auto& [what, script] : archivers) {
    SCOPED_TRACE(what);
    NextRun();
    fs::remove_all(Home());
    fs::create_directories(Home());
    fs::remove(Pcb() / "LORVANT.ERR");
    StubArchiver(script);
    const std::string kept = Lines(1, 3), purged = Lines(4, 2);
    WriteBytes(Pcb() / "DOWNLOAD.TXT", kept + purged);

    EXPECT_EQ(Purge(kept, purged), -1);

    EXPECT_EQ(ReadBytes(Pcb() / "DOWNLOAD.TXT"), kept);
    EXPECT_EQ(ZipEntry(Home() / "1222TXT.001", "DOWNLOAD.OLD"), purged);
    EXPECT_TRUE(PendingFiles().empty());
    EXPECT_TRUE(Reported("Warning: the archiver failed ("));
    const std::string errors = ReadBytes(Pcb() / "LORVANT.ERR");
    EXPECT_NE(errors.find("Warning: the archiver failed ("), std::string::npos) << errors;
    if (what == "exits 1") {
      EXPECT_NE(errors.find("archiver: PKZIP: oops"), std::string::npos);
    }

    NextRun();
    EXPECT_EQ(Purge(kept, ""), -1);
    EXPECT_FALSE(fs::exists(Home() / "1222TXT.002")) << "archived a second time";
  }
}

// A flush of the pending folder around the move of the purged-lines file into it fails (an
// I/O error, a full disk, a refusal): of the run folder, at its record before the move, or of
// PENDING itself right after it. The log is not replaced (exit 20), and a copy that reached
// PENDING is taken back, since the log holds its entries still; no record that says so is
// lost on the way. The next run purges the entries once, into one archive.
TEST_F(OutputStageTest, AFailedFlushOfThePendingFolderAfterTheMoveLeavesEveryEntryOnce) {
  for (const auto& [folder, err] : std::vector<std::pair<std::string, int>>{
           {"00000001.TXT", EIO}, {"PENDING", EIO}, {"PENDING", ENOSPC}, {"PENDING", EACCES}}) {
    SCOPED_TRACE(folder + " " + std::to_string(err));
    NextRun();
    fs::remove_all(Home());
    fs::create_directories(Home());
    const std::string kept = Lines(1, 3), purged = Lines(4, 2);
    WriteBytes(Pcb() / "DOWNLOAD.TXT", kept + purged);
    faults_.Clear();
    faults_.FailNamed(DiskOp::kSyncFolder, folder, err);
    useFaults_.emplace(tc_->ctx.files, faults_);

    EXPECT_EQ(Purge(kept, purged), kExitLogNotReplaced);

    useFaults_.reset();
    EXPECT_EQ(ReadBytes(Pcb() / "DOWNLOAD.TXT"), kept + purged);
    EXPECT_TRUE(PendingFiles().empty()) << PendingFiles().front();
    NextRun();
    EXPECT_EQ(Purge(kept, purged), -1);
    EXPECT_EQ(ReadBytes(Pcb() / "DOWNLOAD.TXT"), kept);
    EXPECT_EQ(ZipEntry(Home() / "1222TXT.001", "DOWNLOAD.OLD"), purged);
    EXPECT_FALSE(fs::exists(Home() / "1222TXT.002"));
    EXPECT_TRUE(PendingFiles().empty());
  }
}

// Our own lorzip is believed when it reports what it checked, but only for the archive file
// and the input it checked: an archive that changed since, or a report of files that are not
// there, gets the full check, which refuses them.
class OwnLorzipFailureTest : public FailedArchiverTest,
                             public ::testing::WithParamInterface<FailingArchiver> {};

TEST_P(OwnLorzipFailureTest, KeepsThePurgedEntriesPending) {
  const std::string kept = Lines(1, 3), purged = Lines(4, 2);
  WriteBytes(Pcb() / "DOWNLOAD.TXT", kept + purged);
  fs::create_directories(root_ / "tools");
  ctx().programPath = (root_ / "tools/lorpurge").string();
  WriteBytes(root_ / "tools/lorzip", std::string("#!/bin/sh\nREAL='") + LORVANT_BINARY_DIR +
                                         "/lorzip'\n" + GetParam().script + "\n");
  fs::permissions(root_ / "tools/lorzip", fs::perms::owner_all);

  EXPECT_EQ(Purge(kept, purged), kExitNotArchived);

  ASSERT_NO_FATAL_FAILURE(ExpectPurgedEntriesWait(GetParam(), kept, purged));
}

INSTANTIATE_TEST_SUITE_P(
    Lorzips, OwnLorzipFailureTest,
    ::testing::Values(
        // Reports its check truly, then puts another archive of other bytes in its place.
        FailingArchiver{"ReplacesTheCheckedArchive",
                        "\"$REAL\" \"$@\" >/dev/null || exit $?\n"
                        "printf 'other\\r\\n' > \"$4.x\"\n"
                        "LORZIP_REPORT_FD= \"$REAL\" -ex -m \"$3.x\" \"$4.x\" >/dev/null\n"
                        "mv \"$3.x\" \"$3\"",
                        "Archive check failed: 1222TXT.001"},
        // Reports a check of files that do not exist, and stores nothing.
        FailingArchiver{"ReportsWithoutAnArchive",
                        "rm -f \"$4\"\n"
                        "echo 'lorzip-checked 1 archive=1:2:3:4.5 entry=0 size=6 crc=00000000 "
                        "source=1:2 name=DOWNLOAD.OLD' >&$LORZIP_REPORT_FD",
                        "Archive check failed: 1222TXT.001"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OutputStageTest, PendingFilesAreArchivedOldestFirstAndCrashLeftoversTidied) {
  fs::path pending = Home() / "PENDING";
  fs::create_directories(pending / "00000007.LOG/ZIP");
  WriteBytes(pending / "00000007.LOG/CALLER2.OLD", "log entries\r\n");
  fs::create_hard_link(pending / "00000007.LOG/CALLER2.OLD",
                       pending / "00000007.LOG/ZIP/CALLER2.OLD");
  fs::create_directories(pending / "00000003.TXT");
  WriteBytes(pending / "00000003.TXT/DOWNLOAD.OLD", "text entries\r\n");
  fs::create_directories(pending / "00000004.TXT");  // a crash before the move
  fs::create_directories(pending / "00000005.TXT");  // a crash during a copy across disks
  WriteBytes(pending / "00000005.TXT/DOWNLOAD.OLD.part", "half");
  fs::create_directories(pending / "notes");  // not ours
  WriteBytes(Pcb() / "DOWNLOAD.TXT", Lines(1, 1));

  EXPECT_EQ(Purge(Lines(1, 1), ""), -1);

  EXPECT_EQ(ZipEntry(Home() / "1222TXT.001", "DOWNLOAD.OLD"), "text entries\r\n");
  EXPECT_EQ(ZipEntry(Home() / "1222LOG.001", "CALLER2.OLD"), "log entries\r\n");
  EXPECT_TRUE(PendingFiles().empty());
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(pending)) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"notes"});
  EXPECT_EQ(tc_->backend.childRuns, 2);
  EXPECT_TRUE(Reported(std::string(LORVANT_BINARY_DIR) +
                       "/lorzip -ex -m ../../../1222TXT.001 DOWNLOAD.OLD   (in " + Home().string() +
                       "/PENDING/00000003.TXT/ZIP)"));
}

// An archiver that stores each file under the name it is given, as zip does: the entry is
// the bare name of the purged-lines file, since the archiver starts in that file's folder.
TEST_F(OutputStageTest, AnArchiverThatStoresNamesAsGivenStoresTheBareName) {
  const fs::path cwd = root_ / "archiver-cwd";
  StubArchiver("pwd > '" + cwd.string() + "'\nshift 2\nexec zip -q -m \"$1\" \"$2\"");
  const std::string purged = Lines(4, 2);
  WriteBytes(Pcb() / "DOWNLOAD.TXT", Lines(1, 3) + purged);
  EXPECT_EQ(Purge(Lines(1, 3), purged), -1);
  const auto entries = testing::ZipEntries((Home() / "1222TXT.001").string());
  EXPECT_EQ((std::map<std::string, std::string>{{"DOWNLOAD.OLD", purged}}), entries);
  EXPECT_EQ(fs::canonical(Home() / "PENDING").string() + "/00000001.TXT/ZIP\n", ReadBytes(cwd));
  EXPECT_TRUE(PendingFiles().empty());
}

TEST_F(OutputStageTest, AFailedPendingArchiveEndsTheRunBeforeTheLogIsTouched) {
  fs::create_directories(Home() / "PENDING/00000001.TXT");
  WriteBytes(Home() / "PENDING/00000001.TXT/DOWNLOAD.OLD", "waiting\r\n");
  WriteBytes(Pcb() / "DOWNLOAD.TXT", Lines(1, 2));
  WriteBytes(Pcb() / "DOWNLOAD.NEW", "leftover");
  StubArchiver("exit 3");

  EXPECT_EQ(Purge(Lines(1, 1), Lines(2, 1)), kExitNotArchived);

  EXPECT_EQ(ReadBytes(Pcb() / "DOWNLOAD.TXT"), Lines(1, 2));
  EXPECT_EQ(ReadBytes(Pcb() / "DOWNLOAD.NEW"), "leftover") << "not even the leftovers are touched";
  EXPECT_EQ(PendingFiles(), std::vector<std::string>{"PENDING/00000001.TXT/DOWNLOAD.OLD"});
}

// A run that stopped (a kill, a power cut) after its purged entries reached PENDING but
// before the new log's rename was on disk leaves them in the log as well. The next run tells
// from what the scan recorded whether the log was replaced: when the log the board names now
// still begins with the scanned part, the pending copy is withdrawn and the purge takes the
// entries once, into one archive. The log is known by its content and the board's name for
// it: a file with the same bytes under another inode, device or host path (a board restored
// from a backup, a file system back under another device number) is the log all the same,
// and a record that is not of the waiting file's own log, or whose part is empty, never
// withdraws.
struct LogAfterTheStop {
  const char* name;
  bool replaced;  // the log the next run finds does not begin with the scanned part, or the
                  // record cannot tell: the pending copy is archived
};

void PrintTo(const LogAfterTheStop& state, std::ostream* os) { *os << state.name; }

class PendingCopyAfterAStopTest : public OutputStageTest,
                                  public ::testing::WithParamInterface<LogAfterTheStop> {};

TEST_P(PendingCopyAfterAStopTest, IsWithdrawnOnlyWhenTheLogWasNotReplaced) {
  const std::string kept = Lines(1, 3), purged = Lines(4, 2), appended = Lines(7, 1);
  const fs::path log = Pcb() / "DOWNLOAD.TXT";
  WriteBytes(log, kept + purged);
  struct stat st;
  ASSERT_EQ(stat(log.c_str(), &st), 0);
  const fs::path run = Home() / "PENDING/00000001.TXT";
  fs::create_directories(run);
  WriteBytes(run / "DOWNLOAD.OLD", purged);
  const std::string name = GetParam().name;
  ScannedLog record{"C:\\PCB\\DOWNLOAD.TXT",
                    log.string(),
                    {static_cast<uint64_t>(st.st_dev), st.st_ino},
                    {static_cast<int64_t>((kept + purged).size()), Crc32(kept + purged)}};
  if (name == "NotReplacedButRestoredElsewhereAsAnotherFile") {
    // What the record says of the host is of another place and another file system.
    record.host = "/srv/old-mount/PCB/DOWNLOAD.TXT";
    record.identity = {static_cast<uint64_t>(st.st_dev) + 7, st.st_ino + 1000};
    WriteBytes(Pcb() / "copy", kept + purged);
    fs::rename(Pcb() / "copy", log);
  }
  if (name == "ARecordOfAnEmptyPart") record.scanned = {0, Crc32("")};
  if (name == "ARecordThatNamesAnotherLogOfTheBoard") {
    WriteBytes(Pcb() / "OTHER.TXT", kept + purged);
    record.logPath = "C:\\PCB\\OTHER.TXT";
  }
  WriteBytes(run / "SCANNED", ScannedLogText(record));
  if (name == "NotReplacedAndAppendedTo") AppendBytes(log, appended);
  if (name == "ReplacedByItsKeptEntries") {
    WriteBytes(Pcb() / "new", kept);
    fs::rename(Pcb() / "new", log);
  }
  if (name == "TheSameFileWithThePurgedEntriesEdited") {
    std::fstream in(log, std::ios::in | std::ios::out | std::ios::binary);
    in.seekp(static_cast<std::streamoff>(kept.size()));
    in.put('9');
  }
  const std::string now = ReadBytes(log);
  const bool holdsPurged = now.find(purged) != std::string::npos;
  NextRun();

  EXPECT_EQ(Purge(holdsPurged ? now.substr(0, kept.size()) + now.substr(kept.size() + purged.size())
                              : now,
                  holdsPurged ? purged : ""),
            -1);

  EXPECT_EQ(ZipEntry(Home() / "1222TXT.001", "DOWNLOAD.OLD"), purged);
  // Archived and purged again: the same entries in a second archive. Nothing is lost either
  // way; twice is what a record that cannot tell costs.
  EXPECT_EQ(fs::exists(Home() / "1222TXT.002"), GetParam().replaced && holdsPurged);
  EXPECT_EQ(Reported("Withdrawn from PENDING"), !GetParam().replaced);
  EXPECT_TRUE(PendingFiles().empty());
  EXPECT_FALSE(fs::exists(run));
}

INSTANTIATE_TEST_SUITE_P(
    States, PendingCopyAfterAStopTest,
    ::testing::Values(LogAfterTheStop{"NotReplaced", false},
                      LogAfterTheStop{"NotReplacedAndAppendedTo", false},
                      LogAfterTheStop{"NotReplacedButRestoredElsewhereAsAnotherFile", false},
                      LogAfterTheStop{"ReplacedByItsKeptEntries", true},
                      LogAfterTheStop{"TheSameFileWithThePurgedEntriesEdited", true},
                      LogAfterTheStop{"ARecordOfAnEmptyPart", true},
                      LogAfterTheStop{"ARecordThatNamesAnotherLogOfTheBoard", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A waiting file whose record names a log of the same name in another folder, which still
// begins with the scanned part: a purge of another log neither archives it (its entries are in
// that log) nor withdraws it (the record is not of this purge's log); a purge of that log does.
TEST_F(OutputStageTest, ACopyOfAnotherLogThatStillHoldsItsEntriesWaitsForAPurgeOfThatLog) {
  const std::string kept = Lines(1, 3), purged = Lines(4, 2);
  fs::create_directories(root_ / "c/ELSE");
  WriteBytes(root_ / "c/ELSE/DOWNLOAD.TXT", kept + purged);
  const fs::path run = Home() / "PENDING/00000001.TXT";
  fs::create_directories(run);
  WriteBytes(run / "DOWNLOAD.OLD", purged);
  WriteBytes(
      run / "SCANNED",
      ScannedLogText({"C:\\ELSE\\DOWNLOAD.TXT",
                      "",
                      {},
                      {static_cast<int64_t>((kept + purged).size()), Crc32(kept + purged)}}));
  WriteBytes(Pcb() / "DOWNLOAD.TXT", Lines(1, 1));

  EXPECT_EQ(Purge(Lines(1, 1), ""), -1);
  EXPECT_TRUE(Reported("Left in PENDING: "));
  EXPECT_EQ(PendingFiles(), std::vector<std::string>{"PENDING/00000001.TXT/DOWNLOAD.OLD"});
  EXPECT_FALSE(fs::exists(Home() / "1222TXT.001"));

  NextRun();
  try {
    files_ = PrepareOutput(ctx(), "C:\\ELSE\\DOWNLOAD.TXT", LogEngine::kDownloadList);
  } catch (const ProgramEnd& end) {
    FAIL() << end.code;
  }
  EXPECT_TRUE(Reported("Withdrawn from PENDING: "));
  EXPECT_TRUE(PendingFiles().empty());
}

// The kept-lines file cannot go at the end (another process holds a lock on it, as DOS would
// refuse): the purge is complete all the same, and says which file stays and why; the next
// run deletes it.
TEST_F(OutputStageTest, ASideFileThatCannotBeDeletedAtTheEndIsAWarningAndTheNextRunDeletesIt) {
  const std::string kept = Lines(1, 3), purged = Lines(4, 2);
  WriteBytes(Pcb() / "DOWNLOAD.TXT", kept + purged);
  std::unique_ptr<testing::HeldLock> holder;
  beforeFinish_ = [&] {
    holder = std::make_unique<testing::HeldLock>(
        (Pcb() / "DOWNLOAD.NEW").string(), testing::HeldLock::Kind::kOpenFileDescription, F_RDLCK);
  };

  EXPECT_EQ(Purge(kept, purged), -1);

  EXPECT_EQ(result_, FinishResult::kShowTotals);
  EXPECT_EQ(ReadBytes(Pcb() / "DOWNLOAD.TXT"), kept);
  EXPECT_EQ(ZipEntry(Home() / "1222TXT.001", "DOWNLOAD.OLD"), purged);
  EXPECT_TRUE(fs::exists(Pcb() / "DOWNLOAD.NEW"));
  const std::string said =
      "C:\\PCB\\DOWNLOAD.NEW: in use by another process; the next run deletes it";
  EXPECT_TRUE(Reported("Warning: a side file could not be deleted; the purge is complete"));
  EXPECT_TRUE(Reported(said));
  const std::string errors = ReadBytes(Pcb() / "LORVANT.ERR");
  EXPECT_NE(errors.find("Warning: a side file could not be deleted; the purge is complete"),
            std::string::npos)
      << errors;
  EXPECT_NE(errors.find("  " + said), std::string::npos) << errors;

  holder.reset();
  beforeFinish_ = nullptr;
  NextRun();
  EXPECT_EQ(Purge(kept, ""), -1);
  EXPECT_FALSE(fs::exists(Pcb() / "DOWNLOAD.NEW"));
}

// A record in a run folder of another user (the board's, in a root run) whose log that user
// may not read: the log is read with that user's rights, so the record learns nothing of it
// (were it read as root, whether the copy is withdrawn would tell whether the file begins
// with bytes of the planter's guess), and the waiting file is archived. The same log,
// readable by that user, is read.
TEST_F(OutputStageTest, ARecordOfAnotherUsersRunFolderIsCheckedWithThatUsersRights) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give the run folder to another user";
  ASSERT_EQ(chmod(root_.c_str(), 0755), 0);  // the way to the file is open to that user
  for (const mode_t mode : {0600, 0644}) {
    SCOPED_TRACE(mode);
    NextRun();
    fs::remove_all(Home());
    fs::create_directories(Home());
    const fs::path log = Pcb() / "DOWNLOAD.TXT";
    WriteBytes(log, "root's own bytes\n");
    ASSERT_EQ(chmod(log.c_str(), mode), 0);
    const fs::path run = Home() / "PENDING/00000001.TXT";
    fs::create_directories(run);
    WriteBytes(run / "DOWNLOAD.OLD", Lines(9, 1));
    WriteBytes(run / "SCANNED",
               ScannedLogText({"C:\\PCB\\DOWNLOAD.TXT",
                               log.string(),
                               {},
                               {static_cast<int64_t>(fs::file_size(log)), Crc32(ReadBytes(log))}}));
    for (const fs::path& path : {run, run / "DOWNLOAD.OLD", run / "SCANNED"}) {
      ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    }

    EXPECT_EQ(Purge(ReadBytes(log), ""), -1);

    EXPECT_EQ(Reported("Withdrawn from PENDING"), mode == 0644);
    EXPECT_EQ(ZipEntry(Home() / "1222TXT.001", "DOWNLOAD.OLD"),
              mode == 0644 ? "<no archive>" : Lines(9, 1));
    EXPECT_FALSE(fs::exists(run));
  }
}

TEST_F(OutputStageTest, EntriesTheBoardAppendsDuringThePurgeReachTheNewLog) {
  const std::string kept = Lines(1, 3), purged = Lines(4, 2), late = Lines(50, 2);
  WriteBytes(Pcb() / "DOWNLOAD.TXT", kept + purged);
  beforeFinish_ = [&] { AppendBytes(Pcb() / "DOWNLOAD.TXT", late); };

  EXPECT_EQ(Purge(kept, purged), -1);

  EXPECT_EQ(ReadBytes(Pcb() / "DOWNLOAD.TXT"), kept + late);
  EXPECT_EQ(ZipEntry(Home() / "1222TXT.001", "DOWNLOAD.OLD"), purged);
  ExpectNothingOfOursBesideTheLog("the old log's second name or a temporary file is left");
}

// A node that opened the log just before the rename and writes its line just after: the
// line reaches the old file. Its clock writes that line at the first wait after the rename,
// and a second one into the new log at once, as a node writing at the size it saw would.
class LateNodeClock : public FakeClock {
 public:
  LateNodeClock(fs::path log, std::string late, std::string next)
      : log_(std::move(log)), late_(std::move(late)), next_(std::move(next)) {}
  void OpenOldLog() { fd_ = ::open(log_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC); }
  ~LateNodeClock() override {
    if (fd_ >= 0) ::close(fd_);
  }
  void Idle() override {
    FakeClock::Idle();
    struct stat held, named;
    if (fd_ < 0 || ::fstat(fd_, &held) != 0 || ::stat(log_.c_str(), &named) != 0) return;
    if (held.st_ino == named.st_ino) return;
    EXPECT_EQ(::write(fd_, late_.data(), late_.size()), static_cast<ssize_t>(late_.size()));
    ::close(fd_);
    fd_ = -1;
    AppendBytes(log_, next_);
  }

 private:
  fs::path log_;
  std::string late_, next_;
  int fd_ = -1;
};

TEST_F(OutputStageTest, ALineThatReachesTheOldLogAfterTheRenameIsCarriedOverWithoutLoss) {
  const std::string kept = Lines(1, 3), purged = Lines(4, 2);
  const std::string late = Lines(60, 1), next = Lines(61, 1);
  WriteBytes(Pcb() / "DOWNLOAD.TXT", kept + purged);
  LateNodeClock clock(Pcb() / "DOWNLOAD.TXT", late, next);
  ctx().clock = &clock;
  beforeFinish_ = [&] { clock.OpenOldLog(); };

  EXPECT_EQ(Purge(kept, purged), -1);

  // The node wrote its late line before the next one: so they stand in the log.
  EXPECT_EQ(ReadBytes(Pcb() / "DOWNLOAD.TXT"), kept + late + next)
      << "nothing written into the live log was overwritten, and the late line went first";
  EXPECT_EQ(ZipEntry(Home() / "1222TXT.001", "DOWNLOAD.OLD"), purged);
  ExpectNothingOfOursBesideTheLog("left beside the log");
}

// After the rename a node writes its line into the new log in two pieces, a few ticks apart,
// while another one's late line reaches the old file: the late line goes before the line
// being written (it was written to the log before it), never between its pieces, and the
// node's rest completes that line in the new log.
class SplitLineClock : public LateNodeClock {
 public:
  SplitLineClock(fs::path log, std::string late, std::string line)
      : LateNodeClock(log, std::move(late), line.substr(0, 20)),
        log_(std::move(log)),
        rest_(line.substr(20)) {}
  void Idle() override {
    LateNodeClock::Idle();
    if (++afterRename_ == 6) FinishLine();
  }
  // The node writes the rest of its line (once).
  void FinishLine() {
    if (rest_.empty()) return;
    AppendBytes(log_, rest_);
    rest_.clear();
  }

 private:
  fs::path log_;
  std::string rest_;
  int afterRename_ = 0;
};

TEST_F(OutputStageTest, LateLinesGoBeforeALineBeingWrittenIntoTheNewLog) {
  const std::string kept = Lines(1, 3), purged = Lines(4, 2);
  const std::string late = Lines(60, 1), line = Lines(61, 1);
  WriteBytes(Pcb() / "DOWNLOAD.TXT", kept + purged);
  SplitLineClock clock(Pcb() / "DOWNLOAD.TXT", late, line);
  ctx().clock = &clock;
  beforeFinish_ = [&] { clock.OpenOldLog(); };

  EXPECT_EQ(Purge(kept, purged), -1);
  clock.FinishLine();  // after the purge, if it has not written it yet

  EXPECT_EQ(ReadBytes(Pcb() / "DOWNLOAD.TXT"), kept + late + line);
  ExpectNothingOfOursBesideTheLog("left beside the log");
}

// The new log is in place when flushing it fails: that is no "Log not replaced" (20). The
// failure is reported as it is, with its own number; the late line still follows; the kept
// entries stay in the .NEW file and the purged ones in the pending folder.
TEST_F(OutputStageTest, AFailedFlushAfterTheRenameIsReportedAsSuchAndTheLateLinesFollow) {
  const std::string kept = Lines(1, 3), purged = Lines(4, 2);
  const std::string late = Lines(60, 1), next = Lines(61, 1);
  WriteBytes(Pcb() / "DOWNLOAD.TXT", kept + purged);
  LateNodeClock clock(Pcb() / "DOWNLOAD.TXT", late, next);
  ctx().clock = &clock;
  beforeFinish_ = [&] { clock.OpenOldLog(); };
  ctx().injectFault = [&](std::string_view step) {
    if (step == "flush after rename") {
      throw ProgramError(57, "fsync", files_.logHost, "Input/output error");
    }
  };

  EXPECT_EQ(Purge(kept, purged), 57);

  EXPECT_EQ(ReadBytes(Pcb() / "DOWNLOAD.TXT"), kept + late + next);
  EXPECT_EQ(ReadBytes(Pcb() / "DOWNLOAD.NEW"), kept);
  EXPECT_EQ(PendingFiles(), std::vector<std::string>{"PENDING/00000001.TXT/DOWNLOAD.OLD"});
  const std::string errors = ReadBytes(Pcb() / "LORVANT.ERR");
  EXPECT_NE(errors.find("Log replaced, but its flush failed"), std::string::npos) << errors;
  EXPECT_NE(errors.find("  fsync C:\\PCB\\DOWNLOAD.TXT: Input/output error"), std::string::npos)
      << errors;
  EXPECT_EQ(errors.find("Log not replaced"), std::string::npos) << errors;
}

// What earlier runs left beside the log: an old file that received lines after its run had
// ended (its name records how much of it is in the log), a second name of the live log
// itself (a run killed between the link and the rename) and a second name of an older
// version without a count (all of it is in the log). The next purge carries the late lines
// over first, and then no second name is left, since no process holds any of them.
TEST_F(OutputStageTest, OldLogsLeftBesideTheLogAreDrainedFirstAndTheirNamesGo) {
  const std::string carried = Lines(1, 3), late = Lines(70, 2), live = Lines(1, 3) + Lines(4, 1);
  WriteBytes(Pcb() / "DOWNLOAD.TXT", live);
  WriteBytes(Pcb() / ("DOWNLOAD.TXT.lorvant-old-77-0+" + std::to_string(carried.size())),
             carried + late);
  fs::create_hard_link(Pcb() / "DOWNLOAD.TXT", Pcb() / "DOWNLOAD.TXT.lorvant-old-78-0+5");
  WriteBytes(Pcb() / "DOWNLOAD.TXT.lorvant-old-79-0", carried);

  EXPECT_EQ(Purge(live + late, ""), -1);

  EXPECT_EQ(ReadBytes(Pcb() / "DOWNLOAD.TXT"), live + late);
  ExpectNothingOfOursBesideTheLog("left beside the log");
}

// A second name that cannot be deleted once its lines are carried over: the purge stands,
// and the warning names it with the host's cause, as for a side file.
TEST_F(OutputStageTest, ASecondNameThatCannotBeDeletedIsAWarningWithItsCause) {
  const std::string carried = Lines(1, 3), late = Lines(70, 2);
  const std::string second = "DOWNLOAD.TXT.lorvant-old-77-0+" + std::to_string(carried.size());
  WriteBytes(Pcb() / "DOWNLOAD.TXT", carried);
  WriteBytes(Pcb() / second, carried + late);
  faults_.Clear();
  // The first removal is the carry-over's own step (the old count's name, which its new
  // count replaces); the second, the second name itself once all of it is in the log.
  faults_.FailNth(DiskOp::kRemove, 2, EIO);
  useFaults_.emplace(tc_->ctx.files, faults_);

  EXPECT_EQ(Purge(carried + late, ""), -1);

  EXPECT_EQ(ReadBytes(Pcb() / "DOWNLOAD.TXT"), carried + late);
  const std::string errors = ReadBytes(Pcb() / "LORVANT.ERR");
  EXPECT_NE(errors.find("Warning: the old log's second name could not be deleted"),
            std::string::npos)
      << errors;
  EXPECT_NE(errors.find("DOWNLOAD.TXT.lorvant-old-77-0+200: Input/output error"), std::string::npos)
      << errors;
}

// A carry-over round stages the new counts of the old files beside their second names
// (LOG.lorvant-old-ID+BYTES@ROUND) before its rename, and makes them the counts after it: a
// kill or a power cut in between leaves both names. The staged count holds when the round's
// rename was done (the file it replaced, 78-0, is no longer the log), the old one otherwise;
// either way the next run carries each late line exactly once.
TEST_F(OutputStageTest, ACountStagedByARoundCutAroundItsRenameHoldsOnlyIfTheRenameWasDone) {
  const std::string c1 = Lines(1, 2), c2 = Lines(70, 1), c3 = Lines(71, 1);
  const std::string counted = "DOWNLOAD.TXT.lorvant-old-77-0+" + std::to_string(c1.size());
  const std::string staged =
      "DOWNLOAD.TXT.lorvant-old-77-0+" + std::to_string((c1 + c2).size()) + "@78-0";
  const std::string replaced = "DOWNLOAD.TXT.lorvant-old-78-0+" + std::to_string(c1.size());
  for (const bool renamed : {true, false}) {
    SCOPED_TRACE(renamed ? "the round's rename was done" : "the round's rename was not done");
    for (const auto& entry : fs::directory_iterator(Pcb())) fs::remove(entry.path());
    WriteBytes(Pcb() / counted, c1 + c2 + c3);
    fs::create_hard_link(Pcb() / counted, Pcb() / staged);
    if (renamed) {
      WriteBytes(Pcb() / "DOWNLOAD.TXT", c1 + c2);
      WriteBytes(Pcb() / replaced, c1);
    } else {
      WriteBytes(Pcb() / "DOWNLOAD.TXT", c1);
      fs::create_hard_link(Pcb() / "DOWNLOAD.TXT", Pcb() / replaced);
    }
    NextRun();
    EXPECT_EQ(Purge("", ""), -1);
    EXPECT_EQ(ReadBytes(Pcb() / "DOWNLOAD.TXT"), c1 + c2 + c3);
    ExpectNothingOfOursBesideTheLog("left beside the log");
  }
}

// Late lines go into the live log only where they start a line of their own: after its line
// end, or after the start of the very line whose rest they bring (the old file is carried as
// far as that same start). Where the live log ends inside another line, a node is writing
// it: the late lines wait under their second name. A piece at the end of an old file that
// nobody holds any more can never be finished: it goes as a line of its own.
TEST_F(OutputStageTest, LateLinesFromOldLogsNeverLandInsideALine) {
  const std::string a = Lines(1, 1), b = Lines(2, 1), c = Lines(3, 1);
  const std::string head = c.substr(0, 17), rest = c.substr(17);
  struct Case {
    const char* title;
    std::string live, carried, late, log;
    bool waits;  // the second name stays, its late bytes not carried
  } cases[] = {
      {"after a line end", a, a, b, a + b, false},
      {"inside a line being written", a + head, a, b, a + head, true},
      {"the rest of the live log's last line", a + head, a + head, rest + b, a + c + b, false},
      {"a piece nobody can finish", a, a, b + head, a + b + head + "\r\n", false},
      {"a CR LF split after its CR", a + c.substr(0, c.size() - 1), a + c.substr(0, c.size() - 1),
       "\n" + b, a + c + b, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.title);
    for (const auto& entry : fs::directory_iterator(Pcb())) fs::remove(entry.path());
    const std::string second = "DOWNLOAD.TXT.lorvant-old-77-0+" + std::to_string(k.carried.size());
    WriteBytes(Pcb() / "DOWNLOAD.TXT", k.live);
    WriteBytes(Pcb() / second, k.carried + k.late);
    NextRun();
    EXPECT_EQ(Purge("", ""), -1);
    EXPECT_EQ(ReadBytes(Pcb() / "DOWNLOAD.TXT"), k.log);
    EXPECT_EQ(fs::exists(Pcb() / second), k.waits);
    if (k.waits) {
      // The node finishes its line: the next run carries the waiting line after it.
      AppendBytes(Pcb() / "DOWNLOAD.TXT", rest);
      NextRun();
      EXPECT_EQ(Purge("", ""), -1);
      EXPECT_EQ(ReadBytes(Pcb() / "DOWNLOAD.TXT"), a + c + b);
    }
    ExpectNothingOfOursBesideTheLog("left beside the log");
  }
}

TEST_F(OutputStageTest, AVanishedPurgedLinesFileLeavesTheLogAlone) {
  const std::string log = Lines(1, 3);
  WriteBytes(Pcb() / "DOWNLOAD.TXT", log);
  beforeFinish_ = [&] { fs::remove(Pcb() / "DOWNLOAD.OLD"); };

  EXPECT_EQ(Purge(Lines(1, 2), Lines(3, 1)), -1);

  EXPECT_EQ(result_, FinishResult::kPurgeFileMissing);
  EXPECT_EQ(ReadBytes(Pcb() / "DOWNLOAD.TXT"), log);
  EXPECT_FALSE(fs::exists(Home() / "1222TXT.001"));
  EXPECT_FALSE(ctx().channels.IsOpen(kLogChannel));
  EXPECT_FALSE(ctx().channels.IsOpen(kNewChannel));
  EXPECT_TRUE(PendingFiles().empty());
  // The .NEW file keeps the kept entries, as after any replacement that failed, and the
  // failure is told in the box and the account, naming the file.
  EXPECT_EQ(ReadBytes(Pcb() / "DOWNLOAD.NEW"), Lines(1, 2));
  const std::vector<std::string>& told = tc_->backend.reports;
  EXPECT_NE(std::find(told.begin(), told.end(),
                      "Error! Log not replaced: the purged-lines file vanished"),
            told.end());
  EXPECT_NE(std::find_if(told.begin(), told.end(),
                         [](const std::string& line) {
                           return line.rfind("Error! ", 0) == 0 &&
                                  line.find("DOWNLOAD.OLD") != std::string::npos;
                         }),
            told.end());
  EXPECT_NE(ReadBytes(Pcb() / "LORVANT.ERR").find("DOWNLOAD.NEW keeps the kept entries"),
            std::string::npos);
}

TEST_F(OutputStageTest, APurgedLinesFileThatCannotBeOpenedIsAnErrorAndTheLogStays) {
  const std::string log = Lines(1, 3);
  WriteBytes(Pcb() / "DOWNLOAD.TXT", log);
  // A loop of links fails the open as a device I/O error would: not a missing file.
  beforeFinish_ = [&] {
    fs::remove(Pcb() / "DOWNLOAD.OLD");
    fs::create_symlink("DOWNLOAD.OLD", Pcb() / "DOWNLOAD.OLD");
  };

  EXPECT_EQ(Purge(Lines(1, 2), Lines(3, 1)), 75);

  EXPECT_EQ(ReadBytes(Pcb() / "DOWNLOAD.TXT"), log);
  EXPECT_FALSE(fs::exists(Home() / "1222TXT.001"));
  EXPECT_NE(ReadBytes(Pcb() / "LORVANT.ERR").find("Path/file access error"), std::string::npos)
      << ReadBytes(Pcb() / "LORVANT.ERR");
}

TEST_F(OutputStageTest, AFullDiskDuringTheCopyLeavesTheLogAsItWas) {
  if (geteuid() == 0 && mount("tmpfs", Pcb().c_str(), "tmpfs", 0, "size=64k") == 0) {
    mounted_ = true;
  } else {
    // No small file system to fill (mounting one needs root): the disk fills at the file
    // boundary instead, for the copy beside the log.
    faults_.FailNamed(DiskOp::kWrite, "DOWNLOAD.TXT.lorvant-*", ENOSPC);
    faults_.FailNamed(DiskOp::kCopyRange, "DOWNLOAD.TXT.lorvant-*", ENOSPC);
    useFaults_.emplace(tc_->ctx.files, faults_);
  }
  // 28,000 bytes of log, 22,000 kept, 6,000 purged: log and side files fit in 64k, a second
  // copy of the kept lines does not.
  const std::string kept = Lines(1, 220, 100), purged = Lines(221, 60, 100);
  WriteBytes(Pcb() / "DOWNLOAD.TXT", kept + purged);

  EXPECT_EQ(Purge(kept, purged), kExitLogNotReplaced);

  EXPECT_EQ(ReadBytes(Pcb() / "DOWNLOAD.TXT"), kept + purged);
  EXPECT_EQ(ReadBytes(Pcb() / "DOWNLOAD.NEW"), kept);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(Pcb())) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"DOWNLOAD.NEW", "DOWNLOAD.TXT", "LORVANT.ERR"}))
      << "no temporary file remains";
  // The purged entries moved across file systems into the pending folder, and were withdrawn
  // again when the log stayed as it was: they are in it still.
  EXPECT_TRUE(PendingFiles().empty());
  // The file and the host's cause, in words.
  const std::string errors = ReadBytes(Pcb() / "LORVANT.ERR");
  EXPECT_NE(errors.find("Log not replaced: copy failed"), std::string::npos) << errors;
  EXPECT_NE(errors.find("  write C:\\PCB\\DOWNLOAD.TXT.lorvant-"), std::string::npos) << errors;
  EXPECT_NE(errors.find(": No space left on device"), std::string::npos) << errors;
  EXPECT_FALSE(fs::exists(Home() / "1222TXT.001"));
}

// The host's failures, injected at the file boundary as an ordinary user: every one of them
// while the log's replacement is made leaves the log as it was, the kept entries in .NEW, no
// temporary file, and the purged entries in the log only; LORVANT.ERR says what failed.
TEST_F(OutputStageTest, AFailureOfTheReplacementLeavesTheLogAsItWas) {
  const struct {
    const char* what;
    std::vector<DiskOp> ops;  // failed for the temporary file beside the log
    int err;
    const char* logged;
  } cases[] = {
      {"a full disk while copying", {DiskOp::kWrite, DiskOp::kCopyRange}, ENOSPC, "copy failed"},
      {"a full quota while copying", {DiskOp::kWrite, DiskOp::kCopyRange}, EDQUOT, "copy failed"},
      {"an I/O error while copying", {DiskOp::kWrite, DiskOp::kCopyRange}, EIO, "copy failed"},
      {"a flush that fails", {DiskOp::kSync}, EIO, "Log not replaced: "},
      {"a full disk at the flush", {DiskOp::kSync}, ENOSPC, "Log not replaced: "},
      {"an I/O error at the rename", {DiskOp::kRename}, EIO, "Log not replaced: rename failed"},
      {"a refused rename", {DiskOp::kRename}, EPERM, "Log not replaced: rename failed"},
      {"a read-only disk at the rename",
       {DiskOp::kRename},
       EROFS,
       "Log not replaced: rename failed"},
      {"a refused temporary file", {DiskOp::kCreate}, EACCES, "Log not replaced: "},
      {"a full disk making the temporary file", {DiskOp::kCreate}, ENOSPC, "Log not replaced: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NextRun();
    fs::remove_all(Home());
    fs::create_directories(Home());
    for (const auto& entry : fs::directory_iterator(Pcb())) fs::remove_all(entry.path());
    const std::string kept = Lines(1, 3), purged = Lines(4, 2);
    WriteBytes(Pcb() / "DOWNLOAD.TXT", kept + purged);
    FaultDisk faults(PosixDiskInstance());
    for (DiskOp op : c.ops) faults.FailNamed(op, "DOWNLOAD.TXT.lorvant-*", c.err);
    int code;
    {
      UseDisk use(tc_->ctx.files, faults);
      code = Purge(kept, purged);
      files_ = PurgeFiles();
    }
    NextRun();  // the run's files close while their disk is there

    EXPECT_GT(faults.Failed(), 0);
    EXPECT_EQ(code, kExitLogNotReplaced);
    EXPECT_EQ(ReadBytes(Pcb() / "DOWNLOAD.TXT"), kept + purged);
    EXPECT_EQ(ReadBytes(Pcb() / "DOWNLOAD.NEW"), kept);
    ExpectNothingOfOursBesideTheLog("temporary file left");
    EXPECT_TRUE(PendingFiles().empty()) << "the purged entries are in the unchanged log only";
    EXPECT_FALSE(fs::exists(Home() / "1222TXT.001"));
    const std::string log = ReadBytes(Pcb() / "LORVANT.ERR");
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    // The file and the host's cause in words, on the line after the error code.
    EXPECT_NE(log.find(" C:\\PCB\\DOWNLOAD.TXT.lorvant-"), std::string::npos) << log;
    EXPECT_NE(log.find(std::string(": ") + std::strerror(c.err)), std::string::npos) << log;
  }
}

TEST_F(OutputStageTest, AFailedRenameLeavesTheLogAsItWas) {
  const std::string kept = Lines(1, 3), purged = Lines(4, 2);
  WriteBytes(Pcb() / "DOWNLOAD.TXT", kept + purged);
  // An immutable log cannot be renamed over; the folder still takes the temporary file. Where
  // the file system has no immutable files (or the test is not root's), the rename is refused
  // at the file boundary as the host refuses it.
  beforeFinish_ = [&] {
    immutable_ = Pcb() / "DOWNLOAD.TXT";
    if (Shell("chattr +i " + immutable_.string()) != 0) {
      immutable_.clear();
      faults_.FailNamed(DiskOp::kRename, "DOWNLOAD.TXT.lorvant-*", EPERM);
      useFaults_.emplace(tc_->ctx.files, faults_);
    }
  };

  int code = Purge(kept, purged);

  EXPECT_EQ(code, kExitLogNotReplaced);
  EXPECT_EQ(ReadBytes(Pcb() / "DOWNLOAD.TXT"), kept + purged);
  EXPECT_EQ(ReadBytes(Pcb() / "DOWNLOAD.NEW"), kept);
  ExpectNothingOfOursBesideTheLog("temporary file left");
  EXPECT_TRUE(PendingFiles().empty()) << "the purged entries are in the unchanged log only";
  const std::string log = ReadBytes(Pcb() / "LORVANT.ERR");
  EXPECT_NE(log.find("Log not replaced: rename failed"), std::string::npos) << log;
  EXPECT_NE(log.find("  rename C:\\PCB\\DOWNLOAD.TXT.lorvant-"), std::string::npos) << log;
  EXPECT_NE(log.find(": Operation not permitted"), std::string::npos) << log;
  EXPECT_NE(log.find("  the purged entries stay in the log; the next run purges them"),
            std::string::npos)
      << log;

  // The next run purges them once: one archive, holding them once.
  if (!immutable_.empty()) Shell("chattr -i " + immutable_.string());
  immutable_.clear();
  beforeFinish_ = nullptr;
  files_ = PurgeFiles();
  NextRun();
  faults_.Clear();
  EXPECT_EQ(Purge(kept, purged), -1);
  EXPECT_EQ(ReadBytes(Pcb() / "DOWNLOAD.TXT"), kept);
  EXPECT_EQ(ZipEntry(Home() / "1222TXT.001", "DOWNLOAD.OLD"), purged);
  EXPECT_FALSE(fs::exists(Home() / "1222TXT.002")) << "archived twice";
}

TEST_F(OutputStageTest, ALogChangedUnderTheFailedPurgeKeepsThePendingCopy) {
  const std::string kept = Lines(1, 3), purged = Lines(4, 2);
  WriteBytes(Pcb() / "DOWNLOAD.TXT", kept + purged);
  // Someone put another file in the log's place, then made it immutable: the log is no longer
  // the one the scan read, so the purged entries may be nowhere else.
  beforeFinish_ = [&] {
    WriteBytes(Pcb() / "OTHER.TXT", kept);
    fs::rename(Pcb() / "OTHER.TXT", Pcb() / "DOWNLOAD.TXT");
    immutable_ = Pcb() / "DOWNLOAD.TXT";
    // Immutable or not, it is no longer the log the scan read: it is not replaced.
    if (Shell("chattr +i " + immutable_.string()) != 0) immutable_.clear();
  };

  int code = Purge(kept, purged);

  EXPECT_EQ(code, kExitLogNotReplaced);
  EXPECT_EQ(ReadBytes(Home() / "PENDING/00000001.TXT/DOWNLOAD.OLD"), purged)
      << "found twice, perhaps, but never nowhere";
}

// The log is opened once: the replacement copies from the file the scan read, and a log
// that someone swapped for another file meanwhile (an editor saving it anew) is not replaced.
TEST_F(OutputStageTest, ALogSwappedForAnotherFileAfterTheScanIsNotReplaced) {
  const std::string kept = Lines(1, 3), purged = Lines(4, 2);
  WriteBytes(Pcb() / "DOWNLOAD.TXT", kept + purged);
  const std::string other = Lines(7, 4);
  beforeFinish_ = [&] {
    WriteBytes(Pcb() / "OTHER.TXT", other);
    fs::rename(Pcb() / "OTHER.TXT", Pcb() / "DOWNLOAD.TXT");
  };

  EXPECT_EQ(Purge(kept, purged), kExitLogNotReplaced);

  EXPECT_EQ(ReadBytes(Pcb() / "DOWNLOAD.TXT"), other);
  EXPECT_EQ(ReadBytes(Home() / "PENDING/00000001.TXT/DOWNLOAD.OLD"), purged)
      << "the log that held them is gone: the purged entries wait in the pending folder";
  const std::string log = ReadBytes(Pcb() / "LORVANT.ERR");
  EXPECT_NE(log.find("Log not replaced"), std::string::npos) << log;
}

TEST_F(OutputStageTest, SideFilesAreNamedAfterTheLogAndGetTheCaseAsBuilt) {
  WriteBytes(Pcb() / "DL.TXT", Lines(1, 1));
  WriteBytes(Pcb() / "dl.new", "leftover of an interrupted run");
  WriteBytes(Pcb() / "DL.OLD", "leftover");
  files_ = PrepareOutput(ctx(), "C:\\PCB\\DL.TXT", LogEngine::kDownloadList);

  EXPECT_EQ(files_.newName, "C:\\PCB\\DL.NEW");
  EXPECT_EQ(files_.oldName, "C:\\PCB\\DL.OLD");
  EXPECT_EQ(files_.newHost, (Pcb() / "DL.NEW").string());
  EXPECT_FALSE(fs::exists(Pcb() / "dl.new"));
  EXPECT_EQ(fs::file_size(Pcb() / "DL.NEW"), 0u);
  EXPECT_EQ(fs::file_size(Pcb() / "DL.OLD"), 0u);
  char first;
  EXPECT_EQ(1u, ctx().channels.Get(kLogChannel)->ReadAt(0, &first, 1)) << "the log is open";
  EXPECT_EQ(ctx().err.OpenFileCode, 3);
}

TEST_F(OutputStageTest, AnEmptyHomeDirMeansTheCurrentDirectory) {
  fs::path cwd = fs::current_path();
  fs::current_path(Home());
  ctx().install.HomeDir = "";
  WriteBytes(Pcb() / "DOWNLOAD.TXT", Lines(1, 2));

  int code = Purge(Lines(1, 1), Lines(2, 1));
  fs::current_path(cwd);

  EXPECT_EQ(code, -1);
  EXPECT_EQ(ZipEntry(Home() / "1222TXT.001", "DOWNLOAD.OLD"), Lines(2, 1));
  EXPECT_TRUE(fs::exists(Home() / "LORVANT.LCK"));
}

// Lets the other copy go as soon as the retry wait first looks at the keyboard.
class ReleasingBackend : public testing::MemoryBackend {
 public:
  std::optional<int> PollKey() override {
    if (holder != nullptr) holder->reset();
    return MemoryBackend::PollKey();
  }
  std::optional<testing::HeldLock>* holder = nullptr;
};

TEST_F(OutputStageTest, ASecondCopyWaitsThroughTheRetryProcedure) {
  WriteBytes(Pcb() / "DOWNLOAD.TXT", Lines(1, 1));
  std::optional<testing::HeldLock> other;
  other.emplace(Home() / "LORVANT.LCK", testing::HeldLock::Kind::kOpenFileDescription, F_WRLCK, 0,
                1);
  ASSERT_TRUE(other->held());
  ReleasingBackend backend;
  backend.holder = &other;
  tc_->screen.backend = &backend;

  files_ = PrepareOutput(ctx(), "C:\\PCB\\DOWNLOAD.TXT", LogEngine::kDownloadList);

  EXPECT_EQ(ctx().err.RetryCount, 1);
  EXPECT_TRUE(ctx().purgeLock.held());
  EXPECT_NE(ReadBytes(Pcb() / "LORVANT.ERR").find("ReTry #1 in 5 Seconds"), std::string::npos);
  EXPECT_TRUE(ctx().channels.IsOpen(kNewChannel));
  tc_->screen.backend = &tc_->backend;
}

TEST_F(OutputStageTest, ASecondCopyGivesUpAfterFortyRetriesWithoutTouchingTheLog) {
  WriteBytes(Pcb() / "DOWNLOAD.TXT", Lines(1, 1));
  testing::HeldLock other(Home() / "LORVANT.LCK", testing::HeldLock::Kind::kOpenFileDescription,
                          F_WRLCK, 0, 1);
  ASSERT_TRUE(other.held());

  int code = -1;
  try {
    files_ = PrepareOutput(ctx(), "C:\\PCB\\DOWNLOAD.TXT", LogEngine::kDownloadList);
  } catch (const ProgramEnd& end) {
    code = end.code;
  }

  EXPECT_EQ(code, kExitStillLocked);
  EXPECT_EQ(ctx().err.RetryCount, 40);
  EXPECT_FALSE(fs::exists(Pcb() / "DOWNLOAD.NEW"));
  EXPECT_NE(ReadBytes(Pcb() / "LORVANT.ERR").find("Tried 40 Times.  Aborting."), std::string::npos);
}

}  // namespace
}  // namespace lorvant
