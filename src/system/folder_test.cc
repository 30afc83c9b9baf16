/*
 * Runs Folder on real files in a scratch directory, to hold it to the rules that a link is not
 * written through and that a root run takes the folder owner's rights. The parameterized tests
 * plant a link in BOARD, take a snapshot of OUTSIDE where its target lies, act on the link through
 * a held Folder and compare the snapshot again. The tests after them build their own trees: one
 * swaps a folder already open, one offers a subfolder and a FIFO for writing, and one is skipped
 * unless run as root.
 */
#include "system/folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "gtest/gtest.h"
#include "support/posix_files.h"
#include "support/scratch_dir.h"
#include "system/program_error.h"

namespace lorvant {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// A link planted at the name "PLANTED" in the folder BOARD, pointing at what the case names.
enum class Target { kDangling, kWritableFile, kReadOnlyFile, kFolder };

struct LinkCase {
  const char* name;
  Target target;
};

struct WriteCase {
  const char* name;
  std::function<void(const Folder&)> write;
};

class FolderLinkTest : public ::testing::TestWithParam<LinkCase> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.path().empty());
    fs::create_directories(scratch_ / "BOARD");
    fs::create_directories(scratch_ / "OUTSIDE/DIR");
    scratch_.Write("OUTSIDE/DIR/KEEP", "theirs");
    switch (GetParam().target) {
      case Target::kDangling:
        // Nothing is made at OUTSIDE/NEW: an open with O_CREAT that followed the link would create
        // it, and the snapshot would gain an entry.
        target_ = scratch_ / "OUTSIDE/NEW";
        break;
      case Target::kWritableFile:
        target_ = scratch_.Write("OUTSIDE/FILE", "original");
        break;
      case Target::kReadOnlyFile:
        target_ = scratch_.Write("OUTSIDE/FILE", "original");
        fs::permissions(target_, fs::perms::owner_read);
        break;
      case Target::kFolder:
        target_ = scratch_ / "OUTSIDE/DIR";
        break;
    }
    fs::create_symlink(target_, scratch_ / "BOARD/PLANTED");
  }

  // Everything under OUTSIDE, as names and contents.
  std::string Outside() const {
    // For the folder case this gives, with full paths, OUTSIDE/DIR=; and OUTSIDE/DIR/KEEP=theirs;
    // so a new, lost or changed file alters the string.
    std::string all;
    for (const auto& entry : fs::recursive_directory_iterator(scratch_ / "OUTSIDE")) {
      all += entry.path().string() + "=";
      if (entry.is_regular_file())
        all += scratch_.Read(fs::relative(entry.path(), scratch_.path()).string());
      all += ";";
    }
    return all;
  }

  testing::ScratchDir scratch_;
  std::string target_;
};

TEST_P(FolderLinkTest, EveryWriteAtALinkIsRefusedNamingItAndLeavesTheTargetAlone) {
  // The entries differ in what a followed link would do: O_CREAT would make the dangling target,
  // Sub would enter the folder target. A read is among them because OpenForRead refuses links too.
  const WriteCase writes[] = {
      {"create", [](const Folder& f) { f.Create("PLANTED", 0644); }},
      {"open for writing", [](const Folder& f) { f.OpenForWrite("PLANTED", O_WRONLY); }},
      {"open to append, creating",
       [](const Folder& f) { f.OpenForWrite("PLANTED", O_WRONLY | O_APPEND | O_CREAT); }},
      {"open read-write, creating",
       [](const Folder& f) { f.OpenForWrite("PLANTED", O_RDWR | O_CREAT); }},
      {"open for reading", [](const Folder& f) { f.OpenForRead("PLANTED"); }},
      {"walk into", [](const Folder& f) { f.Sub("PLANTED"); }},
      {"make a folder", [](const Folder& f) { f.MakeSub("PLANTED"); }},
  };
  const std::string before = Outside();
  Folder board = Folder::Open(testing::PosixFiles(), scratch_ / "BOARD");
  for (const WriteCase& write : writes) {
    SCOPED_TRACE(write.name);
    try {
      write.write(board);
      ADD_FAILURE() << "went through the link";
    } catch (const ProgramError& error) {
      // Create must report the link as 75 and not as the plain 58 for a name that exists, and the
      // path must be the link's own, not its target's.
      EXPECT_EQ(75, error.code());
      EXPECT_EQ(scratch_ / "BOARD/PLANTED", error.path());
      EXPECT_NE(std::string(error.what()).find("symbolic link"), std::string::npos) << error.what();
    }
    EXPECT_EQ(before, Outside());
  }
}

TEST_P(FolderLinkTest, ALinkIsRemovedAsALinkAndItsTargetStays) {
  const std::string before = Outside();
  Folder board = Folder::Open(testing::PosixFiles(), scratch_ / "BOARD");
  // Holds for the dangling link as well: a look that followed it would find nothing and give
  // kMissing.
  EXPECT_EQ(EntryKind::kLink, board.Kind("PLANTED"));
  board.Remove("PLANTED");
  EXPECT_EQ(EntryKind::kMissing, board.Kind("PLANTED"));
  EXPECT_EQ(before, Outside());
}

TEST_P(FolderLinkTest, ARenameOrLinkOntoALinkReplacesTheLinkNotItsTarget) {
  const std::string before = Outside();
  scratch_.Write("BOARD/MINE", "ours");
  Folder board = Folder::Open(testing::PosixFiles(), scratch_ / "BOARD");
  // The result is not checked, since Link returns false where the file system has no hard links.
  // MINE keeps its name either way, for the rename below.
  board.Link("MINE", board, "SECOND");
  board.Rename("MINE", board, "PLANTED");
  EXPECT_EQ(EntryKind::kFile, board.Kind("PLANTED"));
  EXPECT_EQ("ours", scratch_.Read("BOARD/PLANTED"));
  EXPECT_EQ(before, Outside());
}

INSTANTIATE_TEST_SUITE_P(Targets, FolderLinkTest,
                         ::testing::Values(LinkCase{"Dangling", Target::kDangling},
                                           LinkCase{"WritableFile", Target::kWritableFile},
                                           LinkCase{"ReadOnlyFile", Target::kReadOnlyFile},
                                           LinkCase{"Folder", Target::kFolder}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FolderTest, AHeldFolderSwappedForALinkIsNotFollowed) {
  testing::ScratchDir scratch;
  fs::create_directories(scratch / "BOARD/MAIN");
  fs::create_directories(scratch / "ELSEWHERE");
  // Must be opened before the swap: the descriptor stays on the directory itself, which the rename
  // only moves to BOARD/MOVED, while a fresh walk of the same path would meet the link.
  Folder main = Folder::Open(testing::PosixFiles(), scratch / "BOARD/MAIN");
  fs::rename(scratch / "BOARD/MAIN", scratch / "BOARD/MOVED");
  fs::create_directory_symlink(scratch / "ELSEWHERE", scratch / "BOARD/MAIN");

  main.Create("DOWNLOAD.NEW", 0644).Close();
  main.MakeSub("PENDING");

  EXPECT_TRUE(fs::exists(scratch / "BOARD/MOVED/DOWNLOAD.NEW"));
  EXPECT_TRUE(fs::is_directory(scratch / "BOARD/MOVED/PENDING"));
  EXPECT_TRUE(fs::is_empty(scratch / "ELSEWHERE"));
}

TEST(FolderTest, NothingButARegularFileIsOpenedForWriting) {
  testing::ScratchDir scratch;
  fs::create_directories(scratch / "BOARD/SUB");
  // Asserted because with no FIFO at the name O_CREAT would make an ordinary file there and the
  // open would succeed.
  ASSERT_EQ(0, ::mkfifo((scratch / "BOARD/FIFO").c_str(), 0666));
  Folder board = Folder::Open(testing::PosixFiles(), scratch / "BOARD");
  for (const char* name : {"SUB", "FIFO"}) {
    SCOPED_TRACE(name);
    try {
      board.OpenForWrite(name, O_WRONLY | O_CREAT);  // a FIFO must not block it
      ADD_FAILURE() << "opened";
    } catch (const ProgramError& error) {
      EXPECT_EQ(75, error.code());
    }
  }
}

TEST(FolderTest, AsRootTheFolderOwnersRightsApply) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, as a sysop's cron run has";
  testing::ScratchDir scratch;
  fs::create_directories(scratch / "BOARD");
  std::string rootOnly = scratch.Write("BOARD/ROOTS", "root's own");
  ::chmod(rootOnly.c_str(), 0600);
  // Only the folder changes hands; ROOTS stays root's with mode 0600, which the new owner cannot
  // write. This comes before Open, which takes the rights from the owner it finds.
  ASSERT_EQ(0, ::chown((scratch / "BOARD").c_str(), kNobody, kNobody));

  Folder board = Folder::Open(testing::PosixFiles(), scratch / "BOARD");
  EXPECT_TRUE(board.rights().switched);
  board.Create("NEW", 0644).Close();
  board.MakeSub("PENDING");
  // A new entry belongs to the file-system user id of the thread that makes it, so the owner shows
  // which rights were in force.
  EXPECT_EQ(kNobody, board.Stat("NEW").st_uid);
  EXPECT_EQ(kNobody, board.Stat("PENDING").st_uid);
  try {
    board.OpenForWrite("ROOTS", O_WRONLY | O_APPEND);
    ADD_FAILURE() << "root wrote a file that the folder's owner could not write";
  } catch (const ProgramError& error) {
    EXPECT_EQ(75, error.code());
  }
  EXPECT_EQ("root's own", scratch.Read("BOARD/ROOTS"));
  // Outside the folder's operations the program has its own rights again.
  EXPECT_EQ(0, ::access(rootOnly.c_str(), W_OK));

  // Only BOARD was given away, so the directory above it still belongs to root and there is no
  // other user to switch to.
  Folder root = Folder::Open(testing::PosixFiles(), scratch.path());
  EXPECT_FALSE(root.rights().switched) << "a folder of root's own";
}

}  // namespace
}  // namespace lorvant
