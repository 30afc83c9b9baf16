// The file boundary (system/disk.h) in process, as an ordinary user: the fault-injecting disk
// and the read-only one, a dry run of a whole purge on the read-only disk, and folders that
// cannot be opened or listed, which are that failure and never a missing file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "scan/download_purge.h"
#include "support/board_fixture.h"
#include "support/fault_disk.h"
#include "support/posix_files.h"
#include "support/scratch_dir.h"
#include "support/test_context.h"
#include "system/disk.h"
#include "system/dos_path.h"
#include "system/exit_codes.h"
#include "system/file.h"
#include "system/file_host.h"
#include "system/folder.h"
#include "system/instance_lock.h"
#include "system/program_error.h"
#include "system/read_only_disk.h"

namespace lorvant {
namespace {

namespace fs = std::filesystem;
using testing::BoardFixture;
using testing::DownloadLine;
using testing::JoinLines;
using testing::ScratchDir;

// ---- The fault-injecting disk ------------------------------------------------------------------

TEST(FaultDiskTest, FailsTheNthCallOfAKindOnceAndEveryCallNamingAFile) {
  ScratchDir dir;
  FaultDisk faults(PosixDiskInstance());
  FileHost files(faults);
  const Folder folder = Folder::Open(files, dir.path());
  // ONE is create number 1 and goes through, TWO is number 2 and gets ENOSPC. The order of the
  // creates below is therefore part of the test.
  faults.FailNth(DiskOp::kCreate, 2, ENOSPC);
  folder.Create("ONE", 0600).Close();
  try {
    folder.Create("TWO", 0600);
    ADD_FAILURE() << "the second create went through";
  } catch (const ProgramError& error) {
    EXPECT_EQ(error.code(), 61);
    EXPECT_EQ(error.detail(), "No space left on device");
    EXPECT_EQ(error.path(), folder.PathOf("TWO"));
  }
  EXPECT_FALSE(fs::exists(dir / "TWO")) << "a failed call reaches nothing";
  folder.Create("THREE", 0600).Close();  // once only

  // Without a DiskOp the name alone selects the call, so opening ONE for reading and removing it
  // both fail. THREE, which the rule does not name, can still be removed.
  faults.FailNamed("ONE", EIO);
  EXPECT_THROW(folder.OpenForRead("ONE"), ProgramError);
  EXPECT_THROW(folder.Remove("ONE"), ProgramError);
  EXPECT_TRUE(fs::exists(dir / "ONE"));
  folder.Remove("THREE");
  // One create of TWO, one open and one remove of ONE make 3. The refused create also counts as a
  // call, so the creates come to 3 as well: ONE, TWO and THREE.
  EXPECT_EQ(faults.Failed(), 3);
  EXPECT_EQ(faults.Calls(DiskOp::kCreate), 3);
}

TEST(FaultDiskTest, AWriteFailsOnTheDescriptorOfTheFileNamed) {
  ScratchDir dir;
  FaultDisk faults(PosixDiskInstance());
  FileHost files(faults);
  const Folder folder = Folder::Open(files, dir.path());
  // Limited to writes, so creating FULL.TXT still succeeds and the failure comes at WriteAll. The
  // rule is set before either file exists, and the pattern matches FULL.TXT but not OTHER.
  faults.FailNamed(DiskOp::kWrite, "FULL*", EDQUOT);
  UniqueFd other = folder.Create("OTHER", 0600);
  other.WriteAll("fine");
  UniqueFd full = folder.Create("FULL.TXT", 0600);
  EXPECT_THROW(full.WriteAll("no room"), ProgramError);
  // The refused write must leave no part of its text behind, while the four bytes of "fine" show
  // that the other open descriptor was not affected.
  EXPECT_EQ(full.Length(), 0);
  EXPECT_EQ(other.Length(), 4);
}

// ---- The read-only disk ------------------------------------------------------------------------

TEST(ReadOnlyDiskTest, RefusesEveryChangeCountsItAndReadsAsTheHostDoes) {
  ScratchDir dir;
  // FILE and SUB are put on the host directly, before the read-only disk comes into play, because
  // a folder opened through that disk could not make them.
  dir.Write("FILE", "bytes");
  fs::create_directory(dir / "SUB");
  ReadOnlyDisk readOnly(PosixDiskInstance());
  FileHost files(readOnly);
  const Folder folder = Folder::Open(files, dir.path());
  // The closures hold folder by reference and run later in the loop, so folder must stay alive
  // until the loop has ended.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"create", [&] { folder.Create("NEW", 0600); }},
      {"open for writing", [&] { folder.OpenForWrite("FILE", O_WRONLY); }},
      {"open for appending", [&] { folder.OpenForWrite("FILE", O_WRONLY | O_APPEND); }},
      {"rename", [&] { folder.Rename("FILE", folder, "MOVED"); }},
      {"link", [&] { folder.Link("FILE", folder, "LINKED"); }},
      {"delete", [&] { folder.Remove("FILE"); }},
      {"mkdir", [&] { folder.MakeSub("MADE"); }},
      {"rmdir", [&] { folder.RemoveSub("SUB"); }},
      {"replace", [&] { ReplaceFile(folder, "FILE", "other bytes"); }},
  };
  int attempts = 0;
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    try {
      change();
    } catch (const ProgramError& error) {
      EXPECT_EQ(error.code(), kPathFileAccessError);
    }
    // Checked whether or not the change threw. The count has to grow but not by exactly one, so a
    // change made of several disk calls may add more than one attempt.
    EXPECT_GT(readOnly.Attempts(), attempts);
    attempts = readOnly.Attempts();
  }
  // Exactly the two names from the set-up: NEW, MOVED, LINKED and MADE never appeared, and neither
  // FILE nor SUB was removed.
  EXPECT_EQ(folder.List(), (std::vector<std::string>{"FILE", "SUB"}));
  EXPECT_EQ(folder.OpenForRead("FILE").ReadAll(), "bytes");
  EXPECT_EQ(readOnly.Attempts(), attempts) << "reads and listings are no attempt";
}

// A dry run of a whole Download.txt purge on the read-only disk: it judges every line, and
// not one change of the disk was even tried.
TEST(ReadOnlyDiskTest, ADryRunOfAWholePurgeTriesNoChange) {
  ReadOnlyDisk readOnly(PosixDiskInstance());  // outlives the run's files
  BoardFixture board;
  board.WriteStandardBoard();
  // With the clock at 12-22-2026 and a limit of 30 days the boundary lies at 11-22-2026. The line
  // of 01-15 is well past it and the line of 12-20 is two days old, which gives one purged and one
  // kept below.
  const std::string log = JoinLines({DownloadLine("OLD USER", "01-15-2026", "OLD.ZIP"),
                                     DownloadLine("NEW USER", "12-20-2026", "NEW.ZIP")});
  board.Write(BoardFixture::kDownloadTxt, log);
  // Declared outside the block so that the exit code can be checked once the context and
  // everything it held have been destroyed.
  std::optional<int> code;
  {
    testing::TestContext tc;
    board.Configure(tc.ctx);
    tc.clock.SetDate("12-22-2026");
    tc.ctx.mode.dryRun = true;
    tc.ctx.channels.WriteNothing(true);
    // Comes after Configure, so the context is set up before its disk is swapped. Being declared
    // later than tc it is also destroyed first, while tc.ctx.files still exists.
    UseDisk use(tc.ctx.files, readOnly);
    code = testing::ExitCodeOf(
        [&] { return PurgeDownloadList(tc.ctx, "TEXTDAYS:30", PurgeMode::kByDays); });
    EXPECT_EQ(tc.ctx.run.purged, 1u);
    EXPECT_EQ(tc.ctx.run.kept, 1u);
  }
  // The purged count of 1 is a judgement, not a deed: the exit code still says that nothing was
  // done, and the log must read back byte for byte.
  EXPECT_EQ(code, kExitNothingDone);
  // The streamed message is evaluated only when the check fails, so front() is not called on an
  // empty list in the passing case.
  EXPECT_EQ(readOnly.Attempts(), 0) << readOnly.AttemptsMade().front();
  EXPECT_EQ(board.Read(BoardFixture::kDownloadTxt), log);
  EXPECT_FALSE(board.Exists("C:\\LOR\\LORVANT.LCK"));
  EXPECT_FALSE(board.Exists("C:\\PCB\\MAIN\\DOWNLOAD.NEW"));
}

// ---- A folder that cannot be opened or listed --------------------------------------------------

struct FolderFault {
  const char* what;
  DiskOp op;
  // The errno that the fault disk returns for op on MAIN; code and cause are what the program must
  // make of it.
  int err;
  int code;
  const char* cause;
};

// Both kinds of call are paired with both errnos. The expected code follows the errno and not the
// call: EIO gives kDeviceIoError and EACCES gives kPathFileAccessError, whether listing or opening
// failed.
constexpr FolderFault kFolderFaults[] = {
    {"listing gives an I/O error", DiskOp::kList, EIO, kDeviceIoError, "Input/output error"},
    {"listing is refused", DiskOp::kList, EACCES, kPathFileAccessError, "Permission denied"},
    {"opening gives an I/O error", DiskOp::kOpenFolder, EIO, kDeviceIoError, "Input/output error"},
    {"opening is refused", DiskOp::kOpenFolder, EACCES, kPathFileAccessError, "Permission denied"},
};

// The log's name on disk differs in case from the board's, so that finding it lists MAIN.
void WriteBoardWithLowerCaseLog(BoardFixture& board) {
  board.WriteStandardBoard();
  board.Write(BoardFixture::kDownloadTxt,
              DownloadLine("OLD USER", "01-15-2026", "OLD.ZIP") + "\r\n");
  fs::rename(board.Host(BoardFixture::kDownloadTxt), board.Host("C:\\PCB\\MAIN") + "/download.txt");
}

TEST(FolderFaultTest, TheLookUpGivesTheHostsCauseNamingTheFolder) {
  for (const FolderFault& fault : kFolderFaults) {
    SCOPED_TRACE(fault.what);
    BoardFixture board;
    WriteBoardWithLowerCaseLog(board);
    FaultDisk faults(PosixDiskInstance());
    faults.FailNamed(fault.op, "MAIN", fault.err);
    FileHost files(faults);
    try {
      const std::string host = ResolveDosPath(board.Env(), files, "C:\\PCB\\MAIN\\DOWNLOAD.TXT");
      // Opening may fail only once the name is found.
      if (fault.op == DiskOp::kOpenFolder) Folder::OfFile(files, host);
      // Reached only if nothing threw. A listing fault has to surface in ResolveDosPath itself, an
      // opening fault in Folder::OfFile at the latest.
      ADD_FAILURE() << "no failure: " << host;
    } catch (const ProgramError& error) {
      EXPECT_EQ(error.code(), fault.code);
      EXPECT_EQ(error.detail(), fault.cause);
      // Searched for and not compared whole, because the path may carry the scratch folder's own
      // name in front of MAIN.
      EXPECT_NE(error.path().find("MAIN"), std::string::npos) << error.path();
    }
  }
}

TEST(FolderFaultTest, APurgeStopsWithTheErrorOfTheFolderNotWithAMissingLog) {
  for (const FolderFault& fault : kFolderFaults) {
    SCOPED_TRACE(fault.what);
    // Declared before the context that borrows it through UseDisk, so it is destroyed after it.
    FaultDisk faults(PosixDiskInstance());
    BoardFixture board;
    WriteBoardWithLowerCaseLog(board);
    std::optional<int> code;
    std::string message;
    {
      testing::TestContext tc;
      board.Configure(tc.ctx);
      tc.clock.SetDate("12-22-2026");
      faults.FailNamed(fault.op, "MAIN", fault.err);
      UseDisk use(tc.ctx.files, faults);
      code = testing::ExitCodeOf(
          [&] { return PurgeDownloadList(tc.ctx, "TEXTDAYS:30", PurgeMode::kByDays); }, &message);
      // Has to be read inside the block, since ErrorCause belongs to tc and is gone once the block
      // ends.
      EXPECT_NE(tc.ctx.err.ErrorCause.find(fault.cause), std::string::npos)
          << tc.ctx.err.ErrorCause;
      EXPECT_NE(tc.ctx.err.ErrorCause.find("MAIN"), std::string::npos) << tc.ctx.err.ErrorCause;
    }
    EXPECT_EQ(code, fault.code) << message;
    // The log does exist under its lower-case name. If the failed listing were taken for an empty
    // one, the purge would report the log as missing, and that is the outcome excluded here.
    EXPECT_NE(code, kExitBoardFileMissing);
    // The error log lies in C:\PCB, one level above the folder whose calls fail, so it can still
    // be written and must carry the cause.
    const std::string errors = board.Read("C:\\PCB\\LORVANT.ERR");
    EXPECT_NE(errors.find(fault.cause), std::string::npos) << errors;
    EXPECT_TRUE(board.Exists("C:\\PCB\\MAIN\\download.txt"));
  }
}

// The installation's files are only read: one that may not be written (a read-only mount,
// a file of another user) takes nothing from a purge.
TEST(InstallFilesTest, APurgeRunsWithInstallationFilesThatCannotBeWritten) {
  FaultDisk faults(PosixDiskInstance());
  BoardFixture board;
  board.WriteStandardBoard();
  board.Write(BoardFixture::kDownloadTxt,
              DownloadLine("OLD USER", "01-15-2026", "OLD.ZIP") + "\r\n");
  std::optional<int> code;
  std::string message;
  {
    testing::TestContext tc;
    board.Configure(tc.ctx);
    tc.clock.SetDate("12-22-2026");
    for (const char* name : {"LORVANT.CFG", "LORVANT.OPT", "LORVANT.DAT"}) {
      // Only opening for writing is refused, so the purge can still read its configuration from
      // these three files.
      faults.FailNamed(DiskOp::kOpenForWrite, name, EROFS);
    }
    UseDisk use(tc.ctx.files, faults);
    code = testing::ExitCodeOf(
        [&] { return PurgeDownloadList(tc.ctx, "TEXTDAYS:30", PurgeMode::kByDays); }, &message);
  }
  EXPECT_EQ(code, kExitPurged) << message;
  // Stronger than the exit code alone: a purge that tried to open one of them for writing and
  // ignored the failure could still end with kExitPurged, but the count would show it.
  EXPECT_EQ(faults.Failed(), 0) << "an installation file was opened for writing";
}

// The same with a real folder that its user may not list (root reads every folder).
TEST(FolderFaultTest, AFolderWithoutReadPermissionIsNamedWithItsCause) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may list every folder; the fault disk covers it";
  BoardFixture board;
  WriteBoardWithLowerCaseLog(board);
  const std::string main = board.Host("C:\\PCB\\MAIN");
  // Mode 0311 leaves the owner write and search permission but no read permission: names inside
  // MAIN can be reached, yet the folder cannot be listed. The look-up needs the listing because
  // the log's case differs. The mode is restored at the end of the test.
  ASSERT_EQ(::chmod(main.c_str(), 0311), 0);
  try {
    ResolveDosPath(board.Env(), testing::PosixFiles(), "C:\\PCB\\MAIN\\DOWNLOAD.TXT");
    ADD_FAILURE() << "listed";
  } catch (const ProgramError& error) {
    EXPECT_EQ(error.code(), kPathFileAccessError);
    EXPECT_EQ(error.detail(), "Permission denied");
    EXPECT_NE(error.path().find("MAIN"), std::string::npos) << error.path();
  }
  ::chmod(main.c_str(), 0755);
}

// ---- Planted links and hard links in a folder of another user, in process -------------------

// A disk on which the folders and files of the given names belong to another user: what the
// folder seam decides in a folder of another user, tried as an ordinary user.
class OtherOwnerDisk : public DiskWrapper {
 public:
  // Reported only in the results of Stat and StatOpen. On the host the files still belong to the
  // user running the test, so real permission checks are unchanged.
  static constexpr uid_t kOwner = 4242;
  OtherOwnerDisk(Disk& inner, std::map<std::string, uid_t> owners)
      : DiskWrapper(inner), owners_(std::move(owners)) {}

  int OpenFolder(int dir, const std::string& name, bool followLink, int* fd) override {
    return Named(DiskWrapper::OpenFolder(dir, name, followLink, fd), fd, name);
  }
  int OpenForRead(int dir, const std::string& name, bool followLink, int* fd) override {
    return Named(DiskWrapper::OpenForRead(dir, name, followLink, fd), fd, name);
  }
  int OpenForWrite(int dir, const std::string& name, int access, mode_t mode, int* fd) override {
    return Named(DiskWrapper::OpenForWrite(dir, name, access, mode, fd), fd, name);
  }
  // The host may give a closed descriptor's number to the next file opened. Forgetting the name
  // here keeps that file from inheriting the wrong owner.
  int Close(int fd) override {
    names_.erase(fd);
    return DiskWrapper::Close(fd);
  }
  // A descriptor carries no name, so the one remembered when it was opened decides the owner.
  // After an error st is left alone, as it need not hold a result.
  int StatOpen(int fd, struct stat* st) override {
    const int err = DiskWrapper::StatOpen(fd, st);
    auto found = names_.find(fd);
    if (err == 0 && found != names_.end()) Own(found->second, st);
    return err;
  }
  int Stat(int dir, const std::string& name, bool followLink, struct stat* st) override {
    const int err = DiskWrapper::Stat(dir, name, followLink, st);
    // A link looked at without following it keeps its real owner. When the link was followed, st
    // describes the target, but the owner is still chosen by the name asked for.
    if (err == 0 && !S_ISLNK(st->st_mode)) Own(name, st);
    return err;
  }

 private:
  int Named(int err, int* fd, const std::string& name) {
    // *fd holds a descriptor only after a successful open, so a failed one records nothing.
    if (err == 0) names_[*fd] = name;
    return err;
  }
  void Own(const std::string& name, struct stat* st) const {
    // Names not in the map keep their real uid; with an empty map the disk changes no owner at
    // all.
    auto owner = owners_.find(name);
    if (owner != owners_.end()) st->st_uid = owner->second;
  }
  std::map<std::string, uid_t> owners_;
  // Open descriptor to the name it was opened by; filled by Named and emptied by Close.
  std::map<int, std::string> names_;
};

TEST(OtherOwnersFolderTest, LinksAndHardLinksPlantedThereAreRefusedNamingTheFileAndWhy) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "root takes the owner's real rights there: the hostile-board tests run it";
  }
  // Must differ from kOwner, and its value is spelled out in the last case's expected text, so the
  // two have to change together.
  constexpr uid_t kThird = 4343;
  const struct {
    const char* what;
    bool foreign;  // the board folder is the other user's
    // plant works on the host directly, before the disk is built; act then goes through the files
    // that see the made-up owners.
    std::function<void(const ScratchDir& board, const std::string& outside)> plant;
    std::function<void(const FileHost& files, const ScratchDir& board)> act;
    const char* why;  // "" when the seam goes on
  } cases[] = {
      {"a log that is a link", true,
       [](const ScratchDir& board, const std::string& outside) {
         fs::create_symlink(outside, board / "MAIN/DOWNLOAD.TXT");
       },
       [](const FileHost& files, const ScratchDir& board) {
         Folder::Open(files, board / "MAIN").OpenFollowing("DOWNLOAD.TXT");
       },
       "a symbolic link stands at this name"},
      {"the same link in a folder of the run's own user", false,
       [](const ScratchDir& board, const std::string& outside) {
         // The same link as in the case before, but with foreign false the owners map stays empty.
         // The link alone is therefore no reason to refuse; the folder's owner makes the
         // difference.
         fs::create_symlink(outside, board / "MAIN/DOWNLOAD.TXT");
       },
       [](const FileHost& files, const ScratchDir& board) {
         Folder::Open(files, board / "MAIN").OpenFollowing("DOWNLOAD.TXT");
       },
       ""},
      {"the board folder swapped for a link", true,
       [](const ScratchDir& board, const std::string& outside) {
         // The real folder has to go first, as a symlink cannot be made at a name that exists. The
         // link leads to a real folder, so a missing target cannot be the cause of the refusal.
         fs::remove_all(board / "MAIN");
         fs::create_symlink(fs::path(outside).parent_path(), board / "MAIN");
       },
       [](const FileHost& files, const ScratchDir& board) { Folder::Open(files, board / "MAIN"); },
       "a symbolic link stands at this name"},
      {"a hard link at LORVANT.LCK", true,
       [](const ScratchDir& board, const std::string& outside) {
         // Gives SECRET a second name, so its link count is 2. A hard link cannot cross file
         // systems, so both scratch folders must lie on the same one.
         fs::create_hard_link(outside, board / "MAIN/LORVANT.LCK");
       },
       [](const FileHost& files, const ScratchDir& board) {
         InstanceLock lock(files, board / "MAIN/LORVANT.LCK");
       },
       "more than one hard link"},
      {"a hard link at LORVANT.ERR", true,
       [](const ScratchDir& board, const std::string& outside) {
         fs::create_hard_link(outside, board / "MAIN/LORVANT.ERR");
       },
       [](const FileHost& files, const ScratchDir& board) {
         File::Open(files, board / "MAIN/LORVANT.ERR", OpenKind::kAppend, Access::kWrite);
       },
       "more than one hard link"},
      {"a third user's LORVANT.ERR", true,
       [](const ScratchDir& board, const std::string&) { board.Write("MAIN/THIRD.ERR", "x"); },
       [](const FileHost& files, const ScratchDir& board) {
         // A name of its own, THIRD.ERR, lets the map give this file uid 4343 without touching the
         // LORVANT.ERR of the case above. The file then belongs neither to the run's user nor to
         // the folder's owner.
         File::Open(files, board / "MAIN/THIRD.ERR", OpenKind::kAppend, Access::kWrite);
       },
       "belongs to uid 4343"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir outsideDir;
    const std::string outside = outsideDir.Write("SECRET", "someone else's\n");
    ScratchDir board;
    // Brings the MAIN folder into being, which the plants and acts below rely on.
    board.Write("MAIN/KEEP", "");
    c.plant(board, outside);
    std::map<std::string, uid_t> owners;
    if (c.foreign) {
      owners = {{fs::path(board.path()).filename(), OtherOwnerDisk::kOwner},
                {"MAIN", OtherOwnerDisk::kOwner},
                {"THIRD.ERR", kThird}};
    }
    OtherOwnerDisk disk(PosixDiskInstance(), owners);
    FileHost files(disk);
    try {
      c.act(files, board);
      // Getting here means the act was allowed, which is right only for a case whose why is empty.
      EXPECT_STREQ(c.why, "") << "not refused";
    } catch (const ProgramError& error) {
      EXPECT_EQ(error.code(), kPathFileAccessError) << error.what();
      // Needed beside the search below: an empty string is found in any text, so a wrongly refused
      // case with an empty why would pass that search.
      EXPECT_NE(std::string(c.why), "") << error.what();
      EXPECT_NE(error.detail().find(c.why), std::string::npos) << error.what();
    }
    // Holds for the allowed case too: the file behind the link is opened there but its content
    // must stay as it was.
    EXPECT_EQ(testing::ReadHostFile(outside), "someone else's\n");
  }
}

}  // namespace
}  // namespace lorvant
