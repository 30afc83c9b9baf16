#include "commit/output_buffer.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include "support/board_fixture.h"
#include "support/posix_files.h"
#include "support/test_context.h"

namespace lorvant {
namespace {

TEST(OutputBufferTest, WritesEverythingInOrderOnceFlushed) {
  testing::BoardFixture board;
  testing::TestContext tc;
  const std::string path = board.root() + "/DOWNLOAD.NEW";
  File file = File::Open(testing::PosixFiles(), path, OpenKind::kOutput, Access::kWrite);
  OutputBuffer out(tc.ctx, file);
  std::string expected;
  for (int i = 0; i < 200000; ++i) {  // about 2.5 blocks
    const std::string line = "line " + std::to_string(i);
    out.AppendLine(line);
    expected += line + "\r\n";
    if (i % 10000 == 0) {
      const std::string record(64, static_cast<char>('a' + i % 26));
      out.Append(record);
      expected += record;
    }
  }
  // Blocks already went out; the rest waits for the flush.
  EXPECT_GT(out.written(), 0);
  EXPECT_LT(out.written(), static_cast<int64_t>(expected.size()));
  out.Append(std::string(3 * OutputBuffer::kBlock, 'x'));  // larger than a block
  expected += std::string(3 * OutputBuffer::kBlock, 'x');
  out.Flush();
  EXPECT_EQ(static_cast<int64_t>(expected.size()), out.written());
  file.Close();
  EXPECT_EQ(expected, testing::ReadHostFile(path));
}

TEST(OutputBufferTest, TakesBackWhatCameAfterAPointFlushedOrNot) {
  testing::BoardFixture board;
  testing::TestContext tc;
  const std::string path = board.root() + "/CALLER1.NEW";
  File file = File::Open(testing::PosixFiles(), path, OpenKind::kOutput, Access::kWrite);
  OutputBuffer out(tc.ctx, file);
  const std::string head(100, 'h'), big(2 * OutputBuffer::kBlock, 'b');
  for (int64_t mark : {int64_t{0}, int64_t{40}, int64_t{100}}) {
    out.TruncateTo(0);
    out.Append(head);
    out.Append("pending");  // still in memory
    out.TruncateTo(mark);
    EXPECT_EQ(mark, out.size());
    out.Append(big);  // goes out to the file
    out.Append("tail");
    out.TruncateTo(mark + 3);
    out.Append("end");
    out.Flush();
    EXPECT_EQ(head.substr(0, mark) + "bbbend", testing::ReadHostFile(path)) << mark;
  }
}

// Blocks go out whole, from one multiple of the block size to the next, the entry that does
// not fit split between two; after a part is taken back from the file, the next block ends
// at the next multiple again.
TEST(OutputBufferTest, BlocksEndAtMultiplesOfTheBlockSize) {
  testing::BoardFixture board;
  testing::TestContext tc;
  const std::string path = board.root() + "/DOWNLOAD.NEW";
  File file = File::Open(testing::PosixFiles(), path, OpenKind::kOutput, Access::kWrite);
  OutputBuffer out(tc.ctx, file);
  const int64_t block = static_cast<int64_t>(OutputBuffer::kBlock);
  const std::string line(45, 'L');  // 47 bytes with its CR LF: no multiple of it ends a block
  std::string expected;
  while (out.written() == 0) {
    out.AppendLine(line);
    expected += line + "\r\n";
  }
  EXPECT_EQ(block, out.written());
  EXPECT_LT(out.size() - block, 47);
  out.TruncateTo(block - 1000);  // back into the part written
  expected.resize(block - 1000);
  while (out.written() == block - 1000) {
    out.Append("0123456789");
    expected += "0123456789";
  }
  EXPECT_EQ(block, out.written());
  out.Flush();
  file.Close();
  EXPECT_EQ(expected, testing::ReadHostFile(path));
}

TEST(OutputBufferTest, AFullDiskGoesToTheErrorHandler) {
  testing::TestContext tc;
  // The program opens only regular files for writing; the full device is handed in as is.
  int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  File file = File::FromDescriptor(full, "/dev/full", OpenKind::kBinary, PosixDiskInstance());
  OutputBuffer out(tc.ctx, file);
  out.AppendLine("09-06-93 (12:32) (3) RAY COOK");
  EXPECT_EQ(61, testing::ExitCodeOf([&] { out.Flush(); }));
}

}  // namespace
}  // namespace lorvant
