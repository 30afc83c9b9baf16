// The crash disk of the power-cut tests keeps what each model says survives a power cut, and
// nothing else: checked on a folder of its own through the program's own Folder and UniqueFd.
#include "support/crash_disk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/host_files.h"
#include "support/scratch_dir.h"
#include "system/file_host.h"
#include "system/folder.h"
#include "system/program_error.h"

namespace lorvant {
namespace {

namespace fs = std::filesystem;
using testing::CrashDisk;

class CrashDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.path().empty());
    root_ = scratch_.path();
    testing::WriteHostFile(root_ / "OLD", "old\r\n");
  }

  // A new file written (and flushed when flush), a rename over OLD, a folder flush when
  // flushFolder; then the power cut. What the tree holds afterwards, "NAME=bytes;" each.
  std::string AfterACut(CrashDisk::Model model, bool flush, bool flushFolder) {
    CrashDisk disk(PosixDiskInstance(), root_, model);
    {
      FileHost files(disk);
      const Folder folder = Folder::Open(files, root_);
      UniqueFd file = folder.Create("NEW", 0644);
      file.WriteAll("new\r\n");
      if (flush) file.Sync();
      file.Close();
      folder.Rename("NEW", folder, "OLD");
      if (flushFolder) folder.Sync();
    }
    disk.PowerCut();
    std::string tree;
    for (const auto& entry : fs::directory_iterator(root_)) {
      tree += entry.path().filename().string() + "=" + testing::ReadHostFile(entry.path()) + ";";
    }
    return tree;
  }

  testing::ScratchDir scratch_;
  fs::path root_;
};

TEST_F(CrashDiskTest, OnlyWhatWasFlushedSurvives) {
  EXPECT_EQ("OLD=old\r\n;", AfterACut(CrashDisk::Model::kOnlyFlushed, true, false))
      << "a rename whose folder was not flushed is undone";
  EXPECT_EQ("OLD=;", AfterACut(CrashDisk::Model::kOnlyFlushed, false, true))
      << "an entry flushed before its data comes back empty";
  EXPECT_EQ("OLD=new\r\n;", AfterACut(CrashDisk::Model::kOnlyFlushed, true, true));
}

TEST_F(CrashDiskTest, EntriesInOrderKeepEveryRenameButOnlyFlushedData) {
  EXPECT_EQ("OLD=new\r\n;", AfterACut(CrashDisk::Model::kEntriesInOrder, true, false));
  EXPECT_EQ("OLD=;", AfterACut(CrashDisk::Model::kEntriesInOrder, false, false));
}

TEST_F(CrashDiskTest, ACutStopsEveryCallAndAFileKeepsItsIdentityAcrossIt) {
  CrashDisk disk(PosixDiskInstance(), root_, CrashDisk::Model::kOnlyFlushed);
  disk.CrashAfter(1);
  struct stat before {};
  {
    FileHost files(disk);
    const Folder folder = Folder::Open(files, root_);
    before = folder.Stat("OLD");
    folder.Sync();  // the first crash point: the cut comes right after it
    EXPECT_TRUE(disk.crashed());
    EXPECT_THROW(folder.Create("MORE", 0644), ProgramError);
  }
  EXPECT_FALSE(fs::exists(root_ / "MORE"));
  disk.PowerCut();
  FileHost files(disk);
  const struct stat after = Folder::Open(files, root_).Stat("OLD");
  EXPECT_EQ(before.st_ino, after.st_ino) << "the rebuilt file is the same file to the program";
  EXPECT_EQ("old\r\n", testing::ReadHostFile(root_ / "OLD"));
}

}  // namespace
}  // namespace lorvant
