// The board's folders are hostile ground: the board's own user can write them (and often the
// installation folder too), while the sysop runs the purge from root's cron. The real
// lorpurge runs here as root, headless, with the real lorzip, on a board tree in which
// symbolic links are planted at every name the program writes, pointing outside the tree; on
// a board owned by another user; and on a log that only its owner may read.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/board_fixture.h"
#include "support/purge_process.h"
#include "support/scratch_dir.h"
#include "system/exit_codes.h"

namespace lorvant {
namespace {

namespace fs = std::filesystem;
using testing::BoardFixture;
using testing::PurgeProcess;
using testing::ReadHostFile;
using testing::ScratchDir;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

// A board whose logs each have an entry to purge and one to keep.
void WriteBoard(BoardFixture& board) {
  board.WriteStandardBoard();
  board.Write(BoardFixture::kDownloadTxt,
              testing::JoinLines({testing::DownloadLine("OLD USER", "01-15-2026", "OLD.ZIP"),
                                  testing::DownloadLine("NEW USER", "12-20-2026", "NEW.ZIP")}));
  board.Write(BoardFixture::kCallerLog, testing::CallerSeparator() +
                                            testing::CallBlock("01-15-26", "OLD CALLER") +
                                            testing::CallBlock("12-20-26", "NEW CALLER"));
}

// The board's environment, with PATH given (a folder with a failing PKZIP, or none).
std::vector<std::string> ProcessEnvironment(const BoardFixture& board, const std::string& path) {
  std::vector<std::string> env;
  const lorvant::Environment boardEnv = board.Env();
  for (const std::string& entry : boardEnv.Entries()) {
    env.push_back(entry.starts_with("PATH=") ? "PATH=" + path : entry);
  }
  return env;
}

struct RunResult {
  int exitCode = -1;
  std::string account;  // what the headless run printed
};

RunResult Purge(const BoardFixture& board, const std::string& argument,
                const std::string& path = "/usr/bin:/bin") {
  ScratchDir out;  // outside the trees, so that the account is no file of theirs
  // The archiver runs as the home directory's owner, who must be able to start lorzip.
  testing::PurgeProcessOptions options;
  options.programDir = testing::ProgramsOthersCanRun();
  PurgeProcess process(ProcessEnvironment(board, path), {argument}, out / "account.txt", options);
  return RunResult{process.Wait(), ReadHostFile(out / "account.txt")};
}

// ---- Everything outside the board and installation trees ------------------------------------

// What the planted links point at: a file anyone may write, a file nobody may write, a folder
// with a file in it, and a name where nothing is (a dangling link).
struct Outside {
  ScratchDir dir;
  std::string writable, readOnly, folder, nothing;
  Outside() {
    writable = dir.Write("WRITABLE", "someone else's file\n");
    readOnly = dir.Write("READONLY", "a file with no write bits\n");
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read);
    dir.Write("FOLDER/KEEP.TXT", "a file in someone else's folder\n");
    folder = dir / "FOLDER";
    nothing = dir / "NOTHING";
  }
  // Every entry with its type, mode, owner, time of change and bytes: a file made in one of
  // the folders and deleted again still changes the folder's time.
  std::string Snapshot() const {
    std::string all = Describe(dir.path());
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
      all += Describe(entry.path());
    }
    return all;
  }
  static std::string Describe(const fs::path& path) {
    struct stat st;
    ::lstat(path.c_str(), &st);
    return path.string() + " " + std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) +
           " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + " " + ReadHostFile(path) + "\n";
  }
};

enum class Target { kDangling, kWritableFile, kReadOnlyFile, kFolder };
constexpr Target kTargets[] = {Target::kDangling, Target::kWritableFile, Target::kReadOnlyFile,
                               Target::kFolder};
const char* TargetName(Target target) {
  switch (target) {
    case Target::kDangling:
      return "dangling";
    case Target::kWritableFile:
      return "to a writable file";
    case Target::kReadOnlyFile:
      return "to a file without write bits";
    case Target::kFolder:
      return "to a folder";
  }
  return "";
}

struct PlantedLink {
  const char* name;
  const char* dosPath;       // where the link is planted
  const char* argument;      // the purge run
  bool failingArchiver;      // a PKZIP on PATH that fails, so that LORVANT.ERR is written
  bool goesAsLeftover;       // a name the program deletes anyway: the link goes, the run purges
  bool readThrough = false;  // a file the program only reads: a link to a file is read
};

class PlantedLinkTest : public ::testing::TestWithParam<PlantedLink> {};

TEST_P(PlantedLinkTest, ARootRunNeitherWritesNorDeletesAnythingOutsideTheTrees) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, as a sysop's cron run has";
  if (std::string why; testing::ProgramsOthersCanRun(&why).empty()) GTEST_SKIP() << why;
  if (testing::FakeTimeLibrary().empty()) GTEST_SKIP() << "libfaketime is not installed";
  const PlantedLink& link = GetParam();
  for (Target target : kTargets) {
    SCOPED_TRACE(TargetName(target));
    Outside outside;
    BoardFixture board;
    WriteBoard(board);
    const std::string bin = board.root() + "/BIN";
    board.Write("C:\\BIN\\PKZIP", "#!/bin/sh\nexit 1\n");
    fs::permissions(bin + "/PKZIP", fs::perms::owner_all);
    const std::string at = board.Host(link.dosPath);
    fs::create_directories(fs::path(at).parent_path());
    fs::remove(at);
    const std::string to = target == Target::kDangling       ? outside.nothing
                           : target == Target::kWritableFile ? outside.writable
                           : target == Target::kReadOnlyFile ? outside.readOnly
                                                             : outside.folder;
    fs::create_symlink(to, at);
    const std::string before = outside.Snapshot();

    RunResult run =
        Purge(board, link.argument, link.failingArchiver ? bin + ":/usr/bin:/bin" : "/bin");

    EXPECT_EQ(before, outside.Snapshot()) << run.account;
    EXPECT_FALSE(fs::exists(fs::symlink_status(outside.nothing))) << run.account;
    if (link.goesAsLeftover) {
      EXPECT_EQ(kExitPurged, run.exitCode) << run.account;
      EXPECT_FALSE(fs::is_symlink(at)) << run.account;
    } else if (fs::is_symlink(at) && run.exitCode != kExitPurged &&
               !(link.readThrough && target != Target::kDangling)) {
      // Refused: the account names the link.
      EXPECT_NE(std::string::npos, run.account.find(fs::path(at).filename().string()))
          << run.account;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryNameTheProgramWrites, PlantedLinkTest,
    ::testing::Values(
        PlantedLink{"DownloadNew", "C:\\PCB\\MAIN\\DOWNLOAD.NEW", "/TextDays:30", false, true},
        PlantedLink{"DownloadOld", "C:\\PCB\\MAIN\\DOWNLOAD.OLD", "/TextDays:30", false, true},
        PlantedLink{"CallerNew", "C:\\PCB\\MAIN\\CALLER1.NEW", "/CallDays:1:30", false, true},
        PlantedLink{"CallerOld", "C:\\PCB\\MAIN\\CALLER1.OLD", "/CallDays:1:30", false, true},
        PlantedLink{"PendingRunFolder", "C:\\LOR\\PENDING\\00000001.TXT", "/TextDays:30", false,
                    true},
        PlantedLink{"PendingFolder", "C:\\LOR\\PENDING", "/TextDays:30", false, false},
        PlantedLink{"ErrorLog", "C:\\PCB\\LORVANT.ERR", "/TextDays:30", true, false},
        PlantedLink{"LockFile", "C:\\LOR\\LORVANT.LCK", "/TextDays:30", false, false},
        PlantedLink{"NodeFile", "C:\\LOR\\LORVANT.CFG", "/TextDays:30", false, false, true},
        PlantedLink{"OptionsFile", "C:\\LOR\\LORVANT.OPT", "/TextDays:30", false, false, true},
        PlantedLink{"Archive", "C:\\LOR\\1221TXT.001", "/TextDays:30", false, false},
        PlantedLink{"CallerArchive", "C:\\LOR\\1221LOG.001", "/CallDays:1:30", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- A board that belongs to another user ---------------------------------------------------

// Every entry under folder whose owner is not uid, as "path uid".
std::vector<std::string> NotOwnedBy(const std::string& folder, uid_t uid) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    struct stat st;
    if (::lstat(entry.path().c_str(), &st) == 0 && st.st_uid != uid) {
      found.push_back(entry.path().string() + " " + std::to_string(st.st_uid));
    }
  }
  return found;
}

void GiveAway(const std::string& folder, uid_t uid, gid_t gid) {
  ASSERT_EQ(0, ::lchown(folder.c_str(), uid, gid));
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    ASSERT_EQ(0, ::lchown(entry.path().c_str(), uid, gid)) << entry.path();
  }
}

TEST(OtherUsersBoardTest, ARootRunWorksWithTheOwnersRightsAndLeavesOnlyTheirFiles) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, as a sysop's cron run has";
  if (std::string why; testing::ProgramsOthersCanRun(&why).empty()) GTEST_SKIP() << why;
  if (testing::FakeTimeLibrary().empty()) GTEST_SKIP() << "libfaketime is not installed";
  const struct {
    const char* name;
    uid_t homeOwner;     // the board is the board user's in all
    bool rootsLockFile;  // an earlier root run left LORVANT.LCK, root's own
  } cases[] = {{"the installation is the board user's too", kNobody, false},
               {"the installation is root's", 0, false},
               {"an earlier root run left its lock file", kNobody, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BoardFixture board;
    WriteBoard(board);
    GiveAway(board.Host("C:\\PCB"), kNobody, kNoGroup);
    GiveAway(board.Host("C:\\LOR"), c.homeOwner, c.homeOwner == 0 ? 0 : kNoGroup);
    if (c.rootsLockFile) board.Write("C:\\LOR\\LORVANT.LCK", "");

    for (const char* argument : {"/TextDays:30", "/CallDays:1:30"}) {
      SCOPED_TRACE(argument);
      RunResult run = Purge(board, argument);
      EXPECT_EQ(kExitPurged, run.exitCode) << run.account;
    }

    EXPECT_EQ(1u, testing::ZipEntries(board.Host("C:\\LOR\\1221TXT.001")).size());
    EXPECT_EQ(1u, testing::ZipEntries(board.Host("C:\\LOR\\1221LOG.001")).size());
    EXPECT_EQ(std::vector<std::string>{}, NotOwnedBy(board.Host("C:\\PCB"), kNobody));
    std::vector<std::string> notTheirs = NotOwnedBy(board.Host("C:\\LOR"), c.homeOwner);
    if (c.rootsLockFile) {
      EXPECT_EQ(std::vector<std::string>{board.Host("C:\\LOR\\LORVANT.LCK") + " 0"}, notTheirs);
    } else {
      EXPECT_EQ(std::vector<std::string>{}, notTheirs);
    }
  }
}

TEST(OtherUsersBoardTest, ARootRunNeverWritesAFileTheFoldersOwnerCouldNotWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, as a sysop's cron run has";
  if (std::string why; testing::ProgramsOthersCanRun(&why).empty()) GTEST_SKIP() << why;
  if (testing::FakeTimeLibrary().empty()) GTEST_SKIP() << "libfaketime is not installed";
  BoardFixture board;
  WriteBoard(board);
  board.Write("C:\\BIN\\PKZIP", "#!/bin/sh\nexit 1\n");
  fs::permissions(board.Host("C:\\BIN\\PKZIP"),
                  fs::perms::owner_all | fs::perms::others_exec | fs::perms::others_read);
  GiveAway(board.Host("C:\\PCB"), kNobody, kNoGroup);
  GiveAway(board.Host("C:\\LOR"), kNobody, kNoGroup);
  // Root's own file in the board's folder, which the board's user may not write.
  const std::string errorLog = board.Host("C:\\PCB\\LORVANT.ERR");
  board.Write("C:\\PCB\\LORVANT.ERR", "root's own\r\n");
  ::chmod(errorLog.c_str(), 0600);

  RunResult run = Purge(board, "/TextDays:30", board.Host("C:\\BIN") + ":/usr/bin:/bin");

  EXPECT_EQ(21, run.exitCode) << run.account;
  EXPECT_EQ("root's own\r\n", ReadHostFile(errorLog));
  EXPECT_NE(std::string::npos, run.account.find("Archiver failed")) << run.account;
  EXPECT_EQ(std::vector<std::string>{errorLog + " 0"}, NotOwnedBy(board.Host("C:\\PCB"), kNobody));
}

// The board's user swaps a log for a link to a file of root's that they may not change (say
// /etc/shadow, or root's authorized_keys): a root run must neither read it into an archive of
// theirs nor rewrite it.
mode_t ModeOfFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

TEST(OtherUsersBoardTest, ARootRunDoesNotFollowTheBoardUsersLinkToAFileOfRoots) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, as a sysop's cron run has";
  if (std::string why; testing::ProgramsOthersCanRun(&why).empty()) GTEST_SKIP() << why;
  if (testing::FakeTimeLibrary().empty()) GTEST_SKIP() << "libfaketime is not installed";
  const struct {
    const char* argument;
    const char* log;
    mode_t mode;  // of root's file: unreadable, or readable but not writable, for the user
  } cases[] = {{"/CallDays:1:30", BoardFixture::kCallerLog, 0640},
               {"/TextName:OLD USER", BoardFixture::kDownloadTxt, 0644}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    ScratchDir roots;  // a folder of root's, outside the trees
    const std::string secret = roots.Write(
        "shadow", testing::DownloadLine("OLD USER", "01-15-2026", "ROOT:SECRET:19000") + "\r\n");
    ::chmod(secret.c_str(), c.mode);
    const std::string before = ReadHostFile(secret);
    BoardFixture board;
    WriteBoard(board);
    const std::string log = board.Host(c.log);
    fs::remove(log);
    fs::create_symlink(secret, log);
    GiveAway(board.Host("C:\\PCB"), kNobody, kNoGroup);
    GiveAway(board.Host("C:\\LOR"), kNobody, kNoGroup);

    RunResult run = Purge(board, c.argument);

    EXPECT_NE(kExitPurged, run.exitCode) << run.account;
    EXPECT_EQ(before, ReadHostFile(secret));
    EXPECT_EQ(c.mode, ModeOfFile(secret));
    EXPECT_TRUE(fs::is_symlink(log));
    for (const auto& entry : fs::recursive_directory_iterator(board.Host("C:\\LOR"))) {
      if (!entry.is_regular_file()) continue;
      std::string bytes = ReadHostFile(entry.path());
      if (bytes.starts_with("PK")) {
        for (const auto& [name, content] : testing::ZipEntries(entry.path())) bytes += content;
      }
      EXPECT_EQ(std::string::npos, bytes.find("ROOT:SECRET")) << entry.path() << " holds it";
    }
    EXPECT_NE(std::string::npos, run.account.find(fs::path(log).filename().string()))
        << run.account;
  }
}

// The board's user plants hard links to a file of root's at the names a run writes in place
// (possible where fs.protected_hardlinks is 0): root's file is neither truncated nor written,
// and the refusal names the file and says why.
TEST(OtherUsersBoardTest, AHardLinkAtANameWrittenInPlaceIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, as a sysop's cron run has";
  if (testing::FakeTimeLibrary().empty()) GTEST_SKIP() << "libfaketime is not installed";
  const struct {
    const char* name;
    const char* at;
    bool failingArchiver;  // so that LORVANT.ERR is written
    mode_t mode;           // of root's file
    const char* why;
  } cases[] = {
      {"the lock file", "C:\\LOR\\LORVANT.LCK", false, 0644, "more than one hard link"},
      {"the error log", "C:\\PCB\\LORVANT.ERR", true, 0644, "Permission denied"},
      {"the error log, to a file anyone may write", "C:\\PCB\\LORVANT.ERR", true, 0666,
       "more than one hard link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir roots;
    const std::string secret = roots.Write("authorized_keys", "root's own\n");
    BoardFixture board;
    WriteBoard(board);
    board.Write("C:\\BIN\\PKZIP", "#!/bin/sh\nexit 1\n");
    fs::permissions(board.Host("C:\\BIN\\PKZIP"),
                    fs::perms::owner_all | fs::perms::others_exec | fs::perms::others_read);
    const std::string at = board.Host(c.at);
    fs::remove(at);
    fs::create_hard_link(secret, at);
    GiveAway(board.Host("C:\\PCB"), kNobody, kNoGroup);
    GiveAway(board.Host("C:\\LOR"), kNobody, kNoGroup);
    ASSERT_EQ(0, ::chown(secret.c_str(), 0, 0));  // GiveAway gave the linked file away too
    ::chmod(secret.c_str(), c.mode);

    RunResult run = Purge(board, "/TextDays:30",
                          c.failingArchiver ? board.Host("C:\\BIN") + ":/usr/bin:/bin" : "/bin");

    EXPECT_EQ("root's own\n", ReadHostFile(secret)) << run.account;
    EXPECT_NE(kExitPurged, run.exitCode) << run.account;
    EXPECT_NE(std::string::npos, run.account.find(fs::path(at).filename().string())) << run.account;
    EXPECT_NE(std::string::npos, run.account.find(c.why)) << run.account;
  }
}

// The board folder swapped for a link to a folder of root's that the board's user may read:
// the link is followed with that user's rights only, so root makes nothing there.
TEST(OtherUsersBoardTest, ABoardFolderSwappedForALinkToRootsFolderGetsNothingMadeThere) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, as a sysop's cron run has";
  if (testing::FakeTimeLibrary().empty()) GTEST_SKIP() << "libfaketime is not installed";
  for (const char* argument : {"/TextDays:30", "/CallDays:1:30"}) {
    SCOPED_TRACE(argument);
    BoardFixture board;
    WriteBoard(board);
    ScratchDir roots;
    ::chmod(roots.path().c_str(), 0755);
    fs::copy(board.Host("C:\\PCB\\MAIN"), roots.path(), fs::copy_options::recursive);
    const std::string main = board.Host("C:\\PCB\\MAIN");
    fs::remove_all(main);
    fs::create_symlink(roots.path(), main);
    GiveAway(board.Host("C:\\PCB"), kNobody, kNoGroup);
    GiveAway(board.Host("C:\\LOR"), kNobody, kNoGroup);
    std::map<std::string, std::string> before;
    for (const auto& entry : fs::directory_iterator(roots.path())) {
      before[entry.path().filename()] = Outside::Describe(entry.path());
    }

    RunResult run = Purge(board, argument);

    std::map<std::string, std::string> after;
    for (const auto& entry : fs::directory_iterator(roots.path())) {
      after[entry.path().filename()] = Outside::Describe(entry.path());
    }
    EXPECT_EQ(before, after) << run.account;
    EXPECT_NE(kExitPurged, run.exitCode) << run.account;
  }
}

// The board's user swaps the log for a link to a file of root's, and the board folder for a
// link to a folder of root's, in a tight loop while root runs purge after purge: nothing
// outside the board and installation trees is created or changed, root's file is read into
// nothing of theirs, and everything in their trees stays theirs.
TEST(OtherUsersBoardTest, ARaceOfLinksAgainstManyRootRunsReachesNothingOutsideTheTrees) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, as a sysop's cron run has";
  if (testing::FakeTimeLibrary().empty()) GTEST_SKIP() << "libfaketime is not installed";
  constexpr int kRuns = 300;
  BoardFixture board;
  WriteBoard(board);
  ScratchDir roots;
  ::chmod(roots.path().c_str(), 0755);
  fs::copy(board.Host("C:\\PCB\\MAIN"), roots.path(), fs::copy_options::recursive);
  const std::string secret = roots.Write(
      "shadow", testing::DownloadLine("OLD USER", "01-15-2026", "ROOT:SECRET:19000") + "\r\n");
  ::chmod(secret.c_str(), 0600);
  GiveAway(board.Host("C:\\PCB"), kNobody, kNoGroup);
  GiveAway(board.Host("C:\\LOR"), kNobody, kNoGroup);
  const std::string rootsBefore = [&] {
    std::string all;
    for (const auto& entry : fs::recursive_directory_iterator(roots.path())) {
      all += Outside::Describe(entry.path());
    }
    return all;
  }();

  const int pcb = ::open(board.Host("C:\\PCB").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int main = ::open(board.Host("C:\\PCB\\MAIN").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(pcb, 0);
  ASSERT_GE(main, 0);
  const pid_t racer = ::fork();
  ASSERT_GE(racer, 0);
  if (racer == 0) {
    // The board's user, working in their own folders through descriptors of them.
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNoGroup) != 0 || ::setuid(kNobody) != 0) {
      ::_exit(1);
    }
    const std::string rootsFolder = roots.path();
    for (;;) {
      ::renameat(pcb, "MAIN", pcb, "MAIN.REAL");
      ::symlinkat(rootsFolder.c_str(), pcb, "MAIN");
      ::unlinkat(pcb, "MAIN", 0);
      ::renameat(pcb, "MAIN.REAL", pcb, "MAIN");
      ::renameat(main, "DOWNLOAD.TXT", main, "DOWNLOAD.REAL");
      ::symlinkat(secret.c_str(), main, "DOWNLOAD.TXT");
      ::unlinkat(main, "DOWNLOAD.TXT", 0);
      ::renameat(main, "DOWNLOAD.REAL", main, "DOWNLOAD.TXT");
    }
  }
  std::map<int, int> exits;
  for (int i = 0; i < kRuns; ++i) {
    RunResult run = Purge(board, i % 2 == 0 ? "/TextDays:30" : "/CallDays:1:30");
    ++exits[run.exitCode];
  }
  ::kill(racer, SIGKILL);
  ::waitpid(racer, nullptr, 0);
  ::close(pcb);
  ::close(main);
  std::string figures;
  for (const auto& [code, count] : exits) {
    figures += " exit " + std::to_string(code) + ": " + std::to_string(count);
  }
  RecordProperty("exits", figures);
  std::printf("%d raced runs:%s\n", kRuns, figures.c_str());

  std::string rootsAfter;
  for (const auto& entry : fs::recursive_directory_iterator(roots.path())) {
    rootsAfter += Outside::Describe(entry.path());
  }
  EXPECT_EQ(rootsBefore, rootsAfter) << figures;
  for (const char* tree : {"C:\\PCB", "C:\\LOR"}) {
    EXPECT_EQ(std::vector<std::string>{}, NotOwnedBy(board.Host(tree), kNobody)) << figures;
    for (const auto& entry : fs::recursive_directory_iterator(board.Host(tree))) {
      // A link the racer left is not followed here either: only the trees' own files count.
      if (!fs::is_regular_file(entry.symlink_status())) continue;
      std::string bytes = ReadHostFile(entry.path());
      if (bytes.starts_with("PK")) {
        for (const auto& [name, content] : testing::ZipEntries(entry.path())) bytes += content;
      }
      EXPECT_EQ(std::string::npos, bytes.find("ROOT:SECRET")) << entry.path() << " holds it";
    }
  }
}

// ---- Purged entries are never more readable than their log ---------------------------------

mode_t ModeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

TEST(PurgedEntryModeTest, ArchivesGetNoPermissionBitTheLogLacks) {
  if (testing::FakeTimeLibrary().empty()) GTEST_SKIP() << "libfaketime is not installed";
  const struct {
    const char* argument;
    const char* log;
    const char* archive;
    mode_t mode;
  } cases[] = {
      {"/TextDays:30", BoardFixture::kDownloadTxt, "C:\\LOR\\1221TXT.001", 0600},
      {"/TextDays:30", BoardFixture::kDownloadTxt, "C:\\LOR\\1221TXT.001", 0640},
      {"/CallDays:1:30", BoardFixture::kCallerLog, "C:\\LOR\\1221LOG.001", 0600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.argument) + " " + std::to_string(c.mode));
    BoardFixture board;
    WriteBoard(board);
    ::chmod(board.Host(c.log).c_str(), c.mode);

    RunResult run = Purge(board, c.argument);

    ASSERT_EQ(kExitPurged, run.exitCode) << run.account;
    EXPECT_EQ(c.mode, ModeOf(board.Host(c.log)));
    EXPECT_EQ(0, ModeOf(board.Host(c.archive)) & ~c.mode)
        << std::oct << ModeOf(board.Host(c.archive));
    EXPECT_EQ(1u, testing::ZipEntries(board.Host(c.archive)).size());
  }
}

// Something planted at the day's first archive name (a link that points nowhere, a folder) is
// a name taken, as a file there is: the purge archives under the next number instead of
// handing lorzip a name it refuses, which would keep the purged entries in PENDING run after
// run.
TEST(PlantedArchiveNameTest, TheNextFreeNumberTakesTheArchive) {
  if (testing::FakeTimeLibrary().empty()) GTEST_SKIP() << "libfaketime is not installed";
  const struct {
    const char* argument;
    const char* planted;
    const char* archive;
    bool folder;
  } cases[] = {
      {"/TextDays:30", "C:\\LOR\\1221TXT.001", "C:\\LOR\\1221TXT.002", false},
      {"/TextDays:30", "C:\\LOR\\1221TXT.001", "C:\\LOR\\1221TXT.002", true},
      {"/CallDays:1:30", "C:\\LOR\\1221LOG.001", "C:\\LOR\\1221LOG.002", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.argument) + (c.folder ? " folder" : " dangling link"));
    Outside outside;
    BoardFixture board;
    WriteBoard(board);
    const std::string at = board.Host(c.planted);
    if (c.folder) {
      fs::create_directories(at);
    } else {
      fs::create_symlink(outside.nothing, at);
    }

    RunResult run = Purge(board, c.argument);

    ASSERT_EQ(kExitPurged, run.exitCode) << run.account;
    EXPECT_EQ(1u, testing::ZipEntries(board.Host(c.archive)).size()) << run.account;
    EXPECT_EQ(c.folder, fs::is_directory(fs::symlink_status(at)));
    EXPECT_EQ(!c.folder, fs::is_symlink(at));
    EXPECT_FALSE(fs::exists(fs::symlink_status(outside.nothing)));
    for (const auto& entry : fs::recursive_directory_iterator(board.Host("C:\\LOR\\PENDING"))) {
      EXPECT_FALSE(entry.is_regular_file()) << entry.path() << " still waits";
    }
  }
}

}  // namespace
}  // namespace lorvant
