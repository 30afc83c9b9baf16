#include "commit/log_replace.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/posix_files.h"
#include "support/scratch_dir.h"

namespace lorvant {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A purge killed while it copied the kept entries beside the log leaves its temporary file
// there; the next purge of that log deletes it, and nothing else.
TEST(RemoveLeftoverTempFilesTest, DeletesOnlyTheTemporaryFilesOfThatLog) {
  testing::ScratchDir dir;
  for (const char* name :
       {"DOWNLOAD.TXT", "DOWNLOAD.TXT.lorvant-Ab12Cd", "DOWNLOAD.TXT.lorvant-zz",
        "DOWNLOAD.TXT.lorvant-old-41-0", "DOWNLOAD.TXT.lorvant-old-12", "DOWNLOAD.NEW",
        "CALLER1.lorvant-Xy98Zw", "download.txt.lorvant-a1b2c3"}) {
    dir.Write(name, "x");
  }
  RemoveLeftoverTempFiles(testing::PosixFiles(), dir / "DOWNLOAD.TXT");
  EXPECT_EQ(
      (std::vector<std::string>{"CALLER1.lorvant-Xy98Zw", "DOWNLOAD.NEW", "DOWNLOAD.TXT",
                                "DOWNLOAD.TXT.lorvant-old-12", "DOWNLOAD.TXT.lorvant-old-41-0",
                                "DOWNLOAD.TXT.lorvant-zz", "download.txt.lorvant-a1b2c3"}),
      Names(dir.path()));
}

TEST(RemoveLeftoverTempFilesTest, ALogReachedThroughALinkIsCleanedWhereItLies) {
  testing::ScratchDir dir;
  dir.Write("real/CALLER1", "x");
  dir.Write("real/CALLER1.lorvant-Q1w2E3", "x");
  fs::create_directories(dir / "board");
  fs::create_symlink(dir / "real/CALLER1", dir / "board/CALLER1");
  RemoveLeftoverTempFiles(testing::PosixFiles(), dir / "board/CALLER1");
  EXPECT_EQ(std::vector<std::string>{"CALLER1"}, Names(dir / "real"));
}

TEST(RemoveLeftoverTempFilesTest, AMissingFolderIsNoError) {
  testing::ScratchDir dir;
  EXPECT_NO_THROW(RemoveLeftoverTempFiles(testing::PosixFiles(), dir / "missing/DOWNLOAD.TXT"));
  EXPECT_TRUE(Names(dir.path()).empty()) << "the folder is not made";
}

}  // namespace
}  // namespace lorvant
