/*
 * Runs the pending folder's functions against real files in a scratch home directory. The first
 * two tests follow the normal path: a purged file is moved into a run folder, lent to the archiver
 * as a second link, and at last forgotten. Others lay out by hand what a crash can leave and let
 * FindPending tidy it. One checks the text form of the scanned-log record by itself, without going
 * through the disk.
 */
#include "commit/pending_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "gtest/gtest.h"
#include "support/scratch_dir.h"
#include "support/test_context.h"

namespace lorvant {
namespace {

namespace fs = std::filesystem;

class PendingFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With an empty path, HOME and PCB would be made relative to the working directory; a fatal
    // failure here also keeps the test body from running.
    ASSERT_FALSE(scratch_.path().empty());
    root_ = scratch_.path();
    fs::create_directories(root_ / "HOME");
    fs::create_directories(root_ / "PCB");
    // The closing slash matters, because PendingRoot appends the bare word PENDING to HomeDir.
    tc_.ctx.install.HomeDir = (root_ / "HOME").string() + "/";
  }

  fs::path Make(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static ino_t Inode(const fs::path& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  }

  // The result points at tc_.ctx.files, so it must not outlive the fixture. If nothing was moved,
  // the failure is noted and an empty PendingFile comes back.
  PendingFile Moved(const fs::path& old, const std::string& kind, const ScannedLog& scanned) {
    std::optional<PendingFile> moved;
    MoveToPending(tc_.ctx, old.string(), kind, scanned, moved);
    EXPECT_TRUE(moved.has_value());
    return moved.value_or(PendingFile{});
  }

  testing::ScratchDir scratch_;
  fs::path root_;
  testing::TestContext tc_;
};

TEST_F(PendingFolderTest, MovesThePurgedFileIntoTheNextRunFolderUnderItsOwnName) {
  // Both kinds share one sequence: the highest number present is 41, on a LOG folder, so the next
  // TXT folder gets 42.
  Make(root_ / "HOME/PENDING/00000041.LOG/CALLER1.OLD", "earlier");
  fs::path old = Make(root_ / "PCB/DOWNLOAD.OLD", "purged\r\n");
  ino_t inode = Inode(old);

  // The move just writes these values down and does not look at the log, so they can be invented:
  // no DOWNLOAD.TXT exists here.
  const ScannedLog scanned{(root_ / "PCB/DOWNLOAD.TXT").string(),
                           (root_ / "PCB/DOWNLOAD.TXT").string(),
                           {8, 12345},
                           {4096, 0xdeadbeef}};

  PendingFile pending = Moved(old, "TXT.", scanned);

  EXPECT_EQ(pending.host, (root_ / "HOME/PENDING/00000042.TXT/DOWNLOAD.OLD").string());
  EXPECT_EQ(pending.entryName, "DOWNLOAD.OLD");
  EXPECT_EQ(pending.kind, "TXT.");
  EXPECT_EQ(pending.shown, tc_.ctx.install.HomeDir + "PENDING/00000042.TXT/DOWNLOAD.OLD");
  EXPECT_EQ(Inode(pending.host), inode) << "a rename on one file system";
  EXPECT_FALSE(fs::exists(old));
  EXPECT_EQ(RecordedScannedLog(pending), scanned) << "what the scan knew waits beside the file";
}

TEST_F(PendingFolderTest, TheArchiverGetsASecondLinkAndThePendingFileStays) {
  PendingFile pending = Moved(Make(root_ / "PCB/CALLER1.OLD", "x"), "LOG.", {});

  MakeArchiverInput(pending);
  std::string input = ArchiverInputPath(pending);
  EXPECT_EQ(fs::path(input).filename(), "CALLER1.OLD");
  // Equal inodes mean a hard link and not a copy, so deleting one name leaves the bytes under the
  // other.
  EXPECT_EQ(Inode(input), Inode(pending.host));
  fs::remove(input);  // what -m does
  // The input is already gone at this point; the call must cope with that and still remove the ZIP
  // folder.
  RemoveArchiverInput(pending);
  EXPECT_TRUE(fs::exists(pending.host));
  EXPECT_FALSE(fs::exists(fs::path(input).parent_path()));

  ForgetPendingFile(pending);
  EXPECT_FALSE(fs::exists(pending.runDir));
  EXPECT_TRUE(FindPending(tc_.ctx).empty());
}

// The state RecoverArchiverInput handles by renaming: the file is in ZIP but not beside it, so
// deleting the input would lose the entries.
TEST_F(PendingFolderTest, AnArchiverInputWhosePendingFileIsMissingIsKept) {
  Make(root_ / "HOME/PENDING/00000002.TXT/ZIP/DOWNLOAD.OLD", "only copy");

  std::vector<PendingFile> found = FindPending(tc_.ctx);

  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].host, (root_ / "HOME/PENDING/00000002.TXT/DOWNLOAD.OLD").string());
  EXPECT_EQ(found[0].kind, "TXT.");
  std::ifstream in(found[0].host);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(bytes, "only copy");
}

// A run stopped half-way through the deletions that end a pending file, in whatever order
// they reached the disk: the run folder holds its records only, or nothing. It goes.
TEST_F(PendingFolderTest, ARunFolderWithoutItsFileIsRemovedWhateverRecordsRemain) {
  // In the last set, ARCHIVE.part goes as a half-copied file in WaitingFiles, before the records
  // are removed.
  const std::vector<std::vector<std::string>> leftovers = {
      {}, {"ARCHIVE"}, {"SCANNED"}, {"ARCHIVE", "SCANNED"}, {"SCANNED", "ARCHIVE.part"}};
  for (std::size_t i = 0; i < leftovers.size(); ++i) {
    // Seven zeros and one digit make the eight digits RunFolderKind asks for; number 9 is taken
    // below, so the list has room for eight sets.
    const fs::path run = root_ / "HOME/PENDING" / ("0000000" + std::to_string(i + 1) + ".TXT");
    fs::create_directories(run);
    for (const std::string& name : leftovers[i]) Make(run / name, "record\n");
  }
  // A folder does not count as a waiting file, so this run is treated as finished, but it is not
  // empty and therefore stays.
  fs::create_directories(root_ / "HOME/PENDING/00000009.TXT/NOTES");  // not ours

  EXPECT_TRUE(FindPending(tc_.ctx).empty());

  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(root_ / "HOME/PENDING")) {
    left.push_back(fs::relative(entry.path(), root_ / "HOME/PENDING").string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"00000009.TXT", "00000009.TXT/NOTES"}));
}

TEST_F(PendingFolderTest, AScannedRecordReadsBackAndATornOneTellsNothing) {
  // The length does not fit in 32 bits and the checksum starts with a zero digit, so a narrowed or
  // shortened number would show up.
  const ScannedLog log{"C:\\PCB\\DOWNLOAD.TXT",
                       "/srv/bbs/c/PCB/DOWNLOAD.TXT",
                       {2049, 77},
                       {123456789012, 0x0badf00d}};
  const std::string text = ScannedLogText(log);
  EXPECT_EQ(ParseScannedLog(text), log);
  // Cuts run from 0 to size - 2, so a text lacking just its last character is not tried.
  for (std::size_t cut = 0; cut + 1 < text.size(); ++cut) {
    EXPECT_EQ(ParseScannedLog(text.substr(0, cut)), std::nullopt) << cut;
  }
  // A number that is none, and a record of an older version, which did not name the log as
  // the board does: neither tells anything.
  EXPECT_EQ(ParseScannedLog("lorpurge scanned log\nlog C:\\X\nhost x\ndevice 1\ninode 2\n"
                            "length 3x\ncrc32 0\nend\n"),
            std::nullopt);
  EXPECT_EQ(ParseScannedLog("lorpurge scanned log\nhost x\ndevice 1\ninode 2\nlength 3\n"
                            "crc32 0\nend\n"),
            std::nullopt);
}

// Looking must not create the folder; MoveToPending is what makes it.
TEST_F(PendingFolderTest, NoPendingFolderMeansNothingWaits) {
  EXPECT_TRUE(FindPending(tc_.ctx).empty());
  EXPECT_FALSE(fs::exists(root_ / "HOME/PENDING"));
}

}  // namespace
}  // namespace lorvant
