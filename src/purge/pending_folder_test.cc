/*
 * Runs the pending folder's functions on real files in a scratch directory, where HOME holds
 * PENDING and PCB stands for the log's folder. The tests follow a purged file from its move into a
 * run folder, through the archiver's link to it, to its removal, and also cover recovery after a
 * crash. Inode numbers tell a rename or hard link from a copy.
 */
#include "purge/pending_folder.h"

#include <sys/stat.h>
#include <unistd.h>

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
    ASSERT_FALSE(scratch_.path().empty());
    root_ = scratch_.path();
    fs::create_directories(root_ / "HOME");
    fs::create_directories(root_ / "PCB");
    // The trailing slash matters: "PENDING" is appended directly to HomeDir, and its last
    // character makes the shown names use "/" instead of a backslash.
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

  testing::ScratchDir scratch_;
  fs::path root_;
  testing::TestContext tc_;
};

TEST_F(PendingFolderTest, MovesThePurgedFileIntoTheNextRunFolderUnderItsOwnName) {
  // Run numbers are shared by both kinds: the highest is 41, a LOG folder, so the next TXT folder
  // gets 42.
  Make(root_ / "HOME/PENDING/00000041.LOG/CALLER1.OLD", "earlier");
  fs::path old = Make(root_ / "PCB/DOWNLOAD.OLD", "purged\r\n");
  ino_t inode = Inode(old);

  PendingFile pending = MoveToPending(tc_.ctx, old.string(), "TXT.");

  EXPECT_EQ(pending.host, (root_ / "HOME/PENDING/00000042.TXT/DOWNLOAD.OLD").string());
  EXPECT_EQ(pending.entryName, "DOWNLOAD.OLD");
  EXPECT_EQ(pending.kind, "TXT.");
  EXPECT_EQ(pending.shown, tc_.ctx.install.HomeDir + "PENDING/00000042.TXT/DOWNLOAD.OLD");
  EXPECT_EQ(Inode(pending.host), inode) << "a rename on one file system";
  EXPECT_FALSE(fs::exists(old));
}

TEST_F(PendingFolderTest, TheArchiverGetsASecondLinkAndThePendingFileStays) {
  PendingFile pending =
      MoveToPending(tc_.ctx, Make(root_ / "PCB/CALLER1.OLD", "x").string(), "LOG.");

  MakeArchiverInput(pending);
  std::string input = ArchiverInputPath(pending);
  EXPECT_EQ(fs::path(input).filename(), "CALLER1.OLD");
  EXPECT_EQ(Inode(input), Inode(pending.host));
  fs::remove(input);  // what -m does
  // With the link already gone, this only has the empty ZIP folder left to remove.
  RemoveArchiverInput(pending);
  EXPECT_TRUE(fs::exists(pending.host));
  EXPECT_FALSE(fs::exists(fs::path(input).parent_path()));

  ForgetPendingFile(pending);
  EXPECT_FALSE(fs::exists(pending.runDir));
  EXPECT_TRUE(FindPending(tc_.ctx).empty());
}

TEST_F(PendingFolderTest, AnArchiverInputWhosePendingFileIsMissingIsKept) {
  // FindPending moves the file up out of ZIP before it lists the run folder, so it is found as a
  // waiting file.
  Make(root_ / "HOME/PENDING/00000002.TXT/ZIP/DOWNLOAD.OLD", "only copy");

  std::vector<PendingFile> found = FindPending(tc_.ctx);

  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].host, (root_ / "HOME/PENDING/00000002.TXT/DOWNLOAD.OLD").string());
  EXPECT_EQ(found[0].kind, "TXT.");
  std::ifstream in(found[0].host);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(bytes, "only copy");
}

TEST_F(PendingFolderTest, NoPendingFolderMeansNothingWaits) {
  EXPECT_TRUE(FindPending(tc_.ctx).empty());
  // Looking for waiting files must not create the folder; MoveToPending does that.
  EXPECT_FALSE(fs::exists(root_ / "HOME/PENDING"));
}

}  // namespace
}  // namespace lorvant
