#include "system/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "support/fault_disk.h"
#include "support/other_process.h"
#include "support/posix_files.h"
#include "support/scratch_dir.h"
#include "system/program_error.h"

namespace lorvant {
namespace {

using testing::HeldLock;
using testing::ScratchDir;

// The error code Open raises, or 0 when it opens.
int OpenCode(const std::string& path, OpenKind kind, Access access) {
  try {
    File::Open(testing::PosixFiles(), path, kind, access);
    return 0;
  } catch (const ProgramError& e) {
    return e.code();
  }
}

void Append(const std::string& path, std::string_view bytes) {
  File file = File::Open(testing::PosixFiles(), path, OpenKind::kAppend, Access::kWrite);
  file.Write(bytes);
  file.Close();
}

class FileTest : public ::testing::Test {
 protected:
  ScratchDir dir_;
};

TEST_F(FileTest, OpenKindsCreateTruncateAndAppendAsTheirNamesSay) {
  EXPECT_EQ(53, OpenCode(dir_ / "missing", OpenKind::kInput, Access::kRead));
  EXPECT_EQ(76, OpenCode(dir_ / "nofolder/missing", OpenKind::kBinary, Access::kReadWrite));
  EXPECT_EQ(75, OpenCode(dir_.path(), OpenKind::kInput, Access::kRead));

  File created =
      File::Open(testing::PosixFiles(), dir_ / "binary", OpenKind::kBinary, Access::kRead);
  EXPECT_EQ(0, created.Length());
  dir_.Write("binary", "kept");
  File::Open(testing::PosixFiles(), dir_ / "binary", OpenKind::kBinary, Access::kReadWrite).Close();
  EXPECT_EQ("kept", dir_.Read("binary"));

  File::Open(testing::PosixFiles(), dir_.Write("output", "old"), OpenKind::kOutput, Access::kWrite)
      .Write("new");
  EXPECT_EQ("new", dir_.Read("output"));
  Append(dir_.Write("append", "old"), "+more");
  EXPECT_EQ("old+more", dir_.Read("append"));
}

// An output file is emptied only when it holds bytes: ext4 writes out, at its close, a file
// that was truncated to nothing, which held up a purge's scan with its side files.
TEST_F(FileTest, OnlyAnOutputFileWithBytesIsTruncated) {
  FaultDisk disk(PosixDiskInstance());
  FileHost files(PosixDiskInstance());
  UseDisk use(files, disk);
  File::Open(files, dir_ / "new", OpenKind::kOutput, Access::kWrite).Write("new");
  dir_.Write("empty", "");
  File::Open(files, dir_ / "empty", OpenKind::kOutput, Access::kWrite).Close();
  EXPECT_EQ(0, disk.Calls(DiskOp::kTruncate));
  File::Open(files, dir_.Write("full", "old bytes"), OpenKind::kOutput, Access::kWrite)
      .Write("new");
  EXPECT_EQ(1, disk.Calls(DiskOp::kTruncate));
  EXPECT_EQ("new", dir_.Read("full"));
}

// A FIFO planted at a file's name (a board user can write the board's folders) is refused at
// once, never waited on for a writer. Should an open wait, a writer set free by a thread lets
// it return, so that the test fails instead of hanging.
TEST_F(FileTest, AFifoAtTheNameIsRefusedWithoutWaiting) {
  const struct {
    OpenKind kind;
    Access access;
  } cases[] = {{OpenKind::kInput, Access::kRead}, {OpenKind::kBinary, Access::kRead}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    const std::string fifo = dir_ / "Lorvant.cfg";
    ::unlink(fifo.c_str());
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0644));
    std::atomic<bool> done{false};
    std::thread releaser([&] {
      while (!done) {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
        std::this_thread::yield();
      }
    });
    const int code = OpenCode(fifo, c.kind, c.access);
    done = true;
    releaser.join();
    EXPECT_EQ(75, code);
  }
}

TEST_F(FileTest, LocksOfOtherProcessesConflictWithTheAccessAsked) {
  using Kind = HeldLock::Kind;
  struct Case {
    Kind kind;
    short type;
    off_t start, length;
    Access access;
    int code;
  } cases[] = {
      {Kind::kOpenFileDescription, F_WRLCK, 0, 0, Access::kRead, 70},
      {Kind::kOpenFileDescription, F_WRLCK, 0, 0, Access::kWrite, 70},
      {Kind::kOpenFileDescription, F_RDLCK, 0, 0, Access::kRead, 0},
      {Kind::kOpenFileDescription, F_RDLCK, 0, 0, Access::kReadWrite, 70},
      {Kind::kClassic, F_WRLCK, 0, 0, Access::kRead, 70},
      {Kind::kClassic, F_RDLCK, 0, 0, Access::kRead, 0},
      {Kind::kClassic, F_RDLCK, 0, 0, Access::kWrite, 70},
      // A reader reads the bytes the file holds at the open: a record past them (a node that
      // locks what it appends) is no conflict, one on any of them is; a writer may write
      // anywhere.
      {Kind::kClassic, F_WRLCK, 1000, 10, Access::kRead, 0},
      {Kind::kOpenFileDescription, F_WRLCK, 4, 0, Access::kRead, 0},
      {Kind::kOpenFileDescription, F_WRLCK, 3, 1, Access::kRead, 70},
      {Kind::kClassic, F_WRLCK, 2, 0, Access::kRead, 70},
      {Kind::kOpenFileDescription, F_RDLCK, 1000, 10, Access::kWrite, 70},
  };
  std::string path = dir_.Write("shared", "data");
  for (const auto& c : cases) {
    HeldLock other(path, c.kind, c.type, c.start, c.length);
    ASSERT_TRUE(other.held());
    EXPECT_EQ(c.code, OpenCode(path, OpenKind::kBinary, c.access))
        << "kind " << static_cast<int>(c.kind) << " type " << c.type << " at " << c.start
        << " access " << static_cast<int>(c.access);
  }
  EXPECT_EQ(0, OpenCode(path, OpenKind::kBinary, Access::kWrite)) << "every lock is gone";
}

TEST_F(FileTest, AnOutputOpenRefusedForALockLeavesTheFileAlone) {
  std::string path = dir_.Write("held", "the board's data");
  HeldLock other(path, HeldLock::Kind::kClassic, F_RDLCK);
  ASSERT_TRUE(other.held());
  EXPECT_EQ(70, OpenCode(path, OpenKind::kOutput, Access::kWrite));
  EXPECT_EQ("the board's data", dir_.Read("held"));
}

TEST_F(FileTest, ALockOfThisVeryProcessIsNoSharingConflict) {
  std::string path = dir_.Write("own", "data");
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(0, ::fcntl(fd, F_SETLK, &lock));
  EXPECT_EQ(0, OpenCode(path, OpenKind::kBinary, Access::kReadWrite));
  ::close(fd);
}

// A filesystem of 64 KiB, mounted for the test (root only).
class FullDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, "size=64k") != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    }
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
  }
  ScratchDir dir_;
  bool mounted_ = false;
};

TEST_F(FullDiskTest, WriteRaisesDiskFull) {
  File file = File::Open(testing::PosixFiles(), dir_ / "big", OpenKind::kOutput, Access::kWrite);
  std::string block(16 * 1024, 'x');
  int code = 0;
  try {
    for (int i = 0; i < 16; ++i) file.Write(block);
  } catch (const ProgramError& e) {
    code = e.code();
  }
  EXPECT_EQ(61, code);
  file.Close();
}

}  // namespace
}  // namespace lorvant
