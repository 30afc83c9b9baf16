/*
 * Runs the quiet existence test and deletion on real files in a scratch folder, which the fixture
 * maps to drive C so that DOS names such as C:\PCB lead into it. Deletion is judged by the
 * caller's flag and by what is left on disk, since the flag alone would not show that a refused
 * file survived. Cases that need another user or a special file attribute skip themselves where
 * the host cannot provide it.
 */
#include "errors/quiet_file_ops.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "support/other_process.h"
#include "support/scratch_dir.h"

namespace lorvant {
namespace {

using testing::ScratchDir;

// Sets or clears the immutable attribute (chattr +i), which binds root too.
bool SetImmutable(const std::string& path, bool on) {
  // Read-only is enough for both ioctls, and a file that is already immutable could not be opened
  // for writing to clear it.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  // SETFLAGS replaces the whole set, so the other bits just read are written back unchanged.
  flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return done;
}

class QuietFileOpsTest : public ::testing::Test {
 protected:
  void SetUp() override { host_.env.Set("LORVANT_DRIVES", "C=" + dir_.path()); }
  // Even root cannot unlink an immutable file, so the attribute comes off here, before the members
  // are destroyed.
  void TearDown() override {
    if (!immutable_.empty()) SetImmutable(immutable_, false);
  }
  // DeleteFile's flag for name, starting from 0.
  int16_t DeleteFailed(std::string_view name) {
    int16_t failed = 0;
    DeleteFile(host_, name, failed);
    return failed;
  }

  ScratchDir dir_;
  Host host_;
  std::string immutable_;
};

TEST_F(QuietFileOpsTest, OnlyAFileThatOpensForReadingExists) {
  dir_.Write("PCB/DOWNLOAD.TXT", "x");
  EXPECT_EQ(-1, FileExists(host_, "C:\\pcb\\download.txt"));
  EXPECT_EQ(-1, FileExists(host_, dir_ / "PCB/DOWNLOAD.TXT"));
  EXPECT_EQ(0, FileExists(host_, ""));
  EXPECT_EQ(0, FileExists(host_, "C:\\PCB"));
  EXPECT_EQ(0, FileExists(host_, "C:\\PCB\\CALLER"));
  EXPECT_EQ(0, FileExists(host_, "Q:\\PCB\\DOWNLOAD.TXT")) << "an unmapped drive is no error";
  // Names that differ only in case must not make the test throw: the exact A still gives -1, a
  // path leading through the pair gives 0.
  dir_.Write("DUPS/A", "");
  dir_.Write("DUPS/a", "");
  dir_.Write("DUPS/b", "");
  dir_.Write("DUPS/B", "");
  EXPECT_EQ(-1, FileExists(host_, "C:\\DUPS\\A"));
  EXPECT_EQ(0, FileExists(host_, "C:\\dups\\a\\x")) << "an ambiguous name is no error";
}

TEST_F(QuietFileOpsTest, AFileTheUserMayNotReadDoesNotExist) {
  // Opens the folder to everyone, so that the file's own 0600 is what keeps user nobody out.
  ASSERT_EQ(0, ::chmod(dir_.path().c_str(), 0755));
  std::string secret = dir_.Write("SECRET.TXT", "x");
  ASSERT_EQ(0, ::chmod(secret.c_str(), 0600));
  // Root reads a file whatever its mode, hence the child under another user; it returns 0 when
  // FileExists said 0.
  int result =
      testing::RunAsNobody([&] { return FileExists(host_, "C:\\secret.txt") == 0 ? 0 : 1; });
  if (result < 0) GTEST_SKIP() << "cannot run a child as user nobody here";
  EXPECT_EQ(0, result);
}

TEST_F(QuietFileOpsTest, DeleteFileDeletesAnExistingFileAndLeavesTheFlag) {
  dir_.Write("PCB/DOWNLOAD.NEW", "x");
  int16_t failed = 0;
  DeleteFile(host_, "c:\\pcb\\Download.new", failed);
  EXPECT_EQ(0, failed);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "PCB/DOWNLOAD.NEW"));
  // DeleteFile never stores 5 itself, so finding it afterwards proves that success writes nothing;
  // a start of 0 could not show that.
  failed = 5;
  dir_.Write("PCB/DOWNLOAD.OLD", "x");
  DeleteFile(host_, "C:\\PCB\\DOWNLOAD.OLD", failed);
  EXPECT_EQ(5, failed) << "a deleted file leaves the flag as the caller set it";
}

TEST_F(QuietFileOpsTest, DeleteFileReportsWhatItCouldNotDelete) {
  dir_.Write("PCB/READONLY.TXT", "x");
  // With no write bit left RefusesDelete stops the deletion; unlink alone would ask for write
  // permission on the folder, not on the file.
  ASSERT_EQ(0, ::chmod((dir_ / "PCB/READONLY.TXT").c_str(), 0444));
  EXPECT_EQ(-1, DeleteFailed("C:\\PCB\\MISSING.TXT"));
  EXPECT_EQ(-1, DeleteFailed("C:\\PCB"));
  EXPECT_EQ(-1, DeleteFailed(""));
  EXPECT_EQ(-1, DeleteFailed("Q:\\PCB\\X"));
  EXPECT_EQ(-1, DeleteFailed("C:\\PCB\\READONLY.TXT"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "PCB/READONLY.TXT"));
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "PCB"));
}

TEST_F(QuietFileOpsTest, DeleteFileLeavesAFileInUseByAnotherProcess) {
  std::string log = dir_.Write("PCB/DOWNLOAD.TXT", "x");
  // A shared lock suffices, as it conflicts with the write access that RefusesDelete asks about.
  // Another process must hold it: classic locks never conflict within their own process.
  testing::HeldLock board(log, testing::HeldLock::Kind::kClassic, F_RDLCK);
  ASSERT_TRUE(board.held());
  EXPECT_EQ(-1, FileExists(host_, "C:\\PCB\\DOWNLOAD.TXT")) << "a reader does not hide it";
  EXPECT_EQ(-1, DeleteFailed("C:\\PCB\\DOWNLOAD.TXT"));
  EXPECT_TRUE(std::filesystem::exists(log));
}

TEST_F(QuietFileOpsTest, DeleteFileLeavesAnImmutableFile) {
  std::string file = dir_.Write("PCB/KEEP.TXT", "x");
  if (!SetImmutable(file, true)) {
    GTEST_SKIP() << "the immutable attribute is not available here: " << std::strerror(errno);
  }
  immutable_ = file;
  // Neither a missing write bit nor a lock stands in the way here; the host refuses the removal
  // itself, and DeleteFile turns that into the flag.
  EXPECT_EQ(-1, DeleteFailed("C:\\PCB\\KEEP.TXT"));
  EXPECT_TRUE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace lorvant
