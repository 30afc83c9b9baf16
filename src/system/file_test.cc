#include "system/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "support/other_process.h"
#include "support/scratch_dir.h"
#include "system/program_error.h"

namespace lorvant {
namespace {

using testing::HeldLock;
using testing::ScratchDir;

// The error code Open raises, or 0 when it opens.
int OpenCode(const std::string& path, OpenKind kind, Access access) {
  try {
    File::Open(path, kind, access);
    return 0;
  } catch (const ProgramError& e) {
    return e.code();
  }
}

std::vector<std::string> AllLines(File& file) {
  std::vector<std::string> lines;
  std::string line;
  while (file.ReadLine(line)) lines.push_back(line);
  return lines;
}

void Append(const std::string& path, std::string_view bytes) {
  File file = File::Open(path, OpenKind::kAppend, Access::kWrite);
  file.Write(bytes);
  file.Close();
}

class FileTest : public ::testing::Test {
 protected:
  ScratchDir dir_;
};

TEST_F(FileTest, ReadLineSplitsDosAndUnixTextAndStopsAtCtrlZ) {
  const std::string longLine(200'000, 'x');
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\r\n\r\n\nb\n", {"a", "", "", "b"}},
      {"a\r\nlast", {"a", "last"}},
      {"a\r\nlast\r", {"a", "last"}},
      {"a\rb\n", {"a\rb"}},
      {"a\r\nb\x1A\r\nc\r\n", {"a", "b"}},
      {"a\r\n\x1A"
       "c\r\n",
       {"a"}},
      {"\x1A"
       "a\r\n",
       {}},
      {longLine + "\r\n" + longLine, {longLine, longLine}},
  };
  for (const auto& c : cases) {
    std::string path = dir_.Write("text", c.bytes);
    File file = File::Open(path, OpenKind::kInput, Access::kRead);
    EXPECT_EQ(c.lines, AllLines(file)) << ::testing::PrintToString(c.bytes.substr(0, 40));
  }
}

TEST_F(FileTest, PositionIsTheOffsetOfTheNextLineDespiteTheReadAhead) {
  File file = File::Open(dir_.Write("text", "ab\r\ncd\nef\x1Agh"), OpenKind::kInput, Access::kRead);
  std::string line;
  EXPECT_EQ(0, file.Position());
  ASSERT_TRUE(file.ReadLine(line));
  EXPECT_EQ(4, file.Position());
  ASSERT_TRUE(file.ReadLine(line));
  EXPECT_EQ(7, file.Position());
  ASSERT_TRUE(file.ReadLine(line));
  EXPECT_EQ("ef", line);
  EXPECT_EQ(9, file.Position()) << "the text ends at the Ctrl-Z";
}

TEST_F(FileTest, ReadLineFollowsWhatIsAppendedAfterTheEnd) {
  std::string path = dir_.Write("log", "one\r\n");
  File file = File::Open(path, OpenKind::kInput, Access::kRead);
  std::string line;
  ASSERT_TRUE(file.ReadLine(line));
  EXPECT_FALSE(file.ReadLine(line));
  Append(path, "two\r\nthr");
  EXPECT_EQ((std::vector<std::string>{"two", "thr"}), AllLines(file));
  Append(path, "four\r\n");
  EXPECT_EQ((std::vector<std::string>{"four"}), AllLines(file));
  EXPECT_EQ(19, file.Position());
}

TEST_F(FileTest, CtrlZEndsTheFileForGoodUntilASeek) {
  std::string path = dir_.Write("log", "one\r\n\x1A");
  File file = File::Open(path, OpenKind::kInput, Access::kRead);
  EXPECT_EQ(std::vector<std::string>{"one"}, AllLines(file));
  Append(path, "two\r\n");
  std::string line;
  EXPECT_FALSE(file.ReadLine(line));
  file.Seek(0);
  EXPECT_EQ(std::vector<std::string>{"one"}, AllLines(file));
}

TEST_F(FileTest, ReadAndWriteContinueWhereTheLastLineEnded) {
  File file = File::Open(dir_.Write("mixed", "line\r\nrest of it\r\n"), OpenKind::kBinary,
                         Access::kReadWrite);
  std::string line;
  ASSERT_TRUE(file.ReadLine(line));
  char bytes[4];
  ASSERT_EQ(4u, file.Read(bytes, 4));
  EXPECT_EQ("rest", std::string(bytes, 4));
  file.Write("XX");
  file.Close();
  EXPECT_EQ("line\r\nrestXXf it\r\n", dir_.Read("mixed"));
}

TEST_F(FileTest, OpenKindsCreateTruncateAndAppendAsTheirNamesSay) {
  EXPECT_EQ(53, OpenCode(dir_ / "missing", OpenKind::kInput, Access::kRead));
  EXPECT_EQ(76, OpenCode(dir_ / "nofolder/missing", OpenKind::kBinary, Access::kReadWrite));
  EXPECT_EQ(75, OpenCode(dir_.path(), OpenKind::kInput, Access::kRead));

  File created = File::Open(dir_ / "binary", OpenKind::kBinary, Access::kRead);
  EXPECT_EQ(0, created.Length());
  dir_.Write("binary", "kept");
  File::Open(dir_ / "binary", OpenKind::kBinary, Access::kReadWrite).Close();
  EXPECT_EQ("kept", dir_.Read("binary"));

  File::Open(dir_.Write("output", "old"), OpenKind::kOutput, Access::kWrite).Write("new");
  EXPECT_EQ("new", dir_.Read("output"));
  Append(dir_.Write("append", "old"), "+more");
  EXPECT_EQ("old+more", dir_.Read("append"));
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
      // A record far beyond the end of the file still holds the file.
      {Kind::kClassic, F_WRLCK, 1000, 10, Access::kRead, 70},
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
  File file = File::Open(dir_ / "big", OpenKind::kOutput, Access::kWrite);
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
