/*
 * Runs the existence test against real files in a scratch folder: kinds of file, names with a NUL
 * or of great length, and files without read permission. Both unreadable and missing files must
 * answer 0, so each test also checks a readable file that answers -1.
 */
#include "system/file_presence.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/other_process.h"
#include "support/posix_files.h"
#include "support/scratch_dir.h"

namespace lorvant {
namespace {

using testing::ScratchDir;

TEST(FileExistsPrimTest, OnlyAReadableRegularFileExists) {
  ScratchDir dir;
  std::string fifo = dir / "fifo";
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0644));
  EXPECT_EQ(-1, FileExistsPrim(testing::PosixFiles(), dir.Write("file", "x")));
  EXPECT_EQ(0, FileExistsPrim(testing::PosixFiles(), ""));
  EXPECT_EQ(0, FileExistsPrim(testing::PosixFiles(), dir / "missing"));
  EXPECT_EQ(0, FileExistsPrim(testing::PosixFiles(), dir.path()));
  EXPECT_EQ(0, FileExistsPrim(testing::PosixFiles(), fifo)) << "and the test does not hang on it";
  EXPECT_EQ(0, FileExistsPrim(testing::PosixFiles(), "/dev/null"));
  // The length 2 keeps the NUL and the x in the name; the probe cuts it back to "file", written
  // above.
  EXPECT_EQ(
      -1, FileExistsPrim(testing::PosixFiles(), std::string(dir / "file") + std::string("\0x", 2)));
}

TEST(FileExistsPrimTest, TheWholeOfALongNameIsTested) {
  // DOS cut names at 79 characters; on Linux that would test some other file.
  ScratchDir dir;
  std::string name(120, 'n');
  std::string full = dir / name;
  std::string cut = full.substr(0, 79);
  ASSERT_GT(full.size(), 80u);
  EXPECT_EQ(0, FileExistsPrim(testing::PosixFiles(), full));
  std::filesystem::create_directories(std::filesystem::path(cut).parent_path());
  // Only the full name is created, so a probe that cut the name at 79 characters would still
  // answer 0 below.
  dir.Write(name, "x");
  EXPECT_EQ(-1, FileExistsPrim(testing::PosixFiles(), full));
}

TEST(FileExistsPrimTest, AFileTheUserMayNotReadDoesNotExist) {
  ScratchDir dir;
  // The other user must be able to pass through the folder, or the readable file would be out of
  // reach too.
  ASSERT_EQ(0, ::chmod(dir.path().c_str(), 0755));
  std::string secret = dir.Write("secret", "x");
  std::string open = dir.Write("open", "x");
  ASSERT_EQ(0, ::chmod(secret.c_str(), 0600));
  ASSERT_EQ(0, ::chmod(open.c_str(), 0644));
  // Each failed check sets its own bit, so 3 means both went wrong; a negative result means the
  // child could not be run, and the test is skipped.
  int result = testing::RunAsNobody([&] {
    return (FileExistsPrim(testing::PosixFiles(), secret) == 0 ? 0 : 1) |
           (FileExistsPrim(testing::PosixFiles(), open) == -1 ? 0 : 2);
  });
  if (result < 0) GTEST_SKIP() << "cannot run a child as user nobody here";
  EXPECT_EQ(0, result) << "1: the unreadable file was found, 2: the readable one was not";
}

}  // namespace
}  // namespace lorvant
