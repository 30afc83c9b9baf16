// lorzip's whole run in process, with a deflater that damages one block: the check refuses
// it, lorzip ends with exit code 6 and a message that names the block, the archive keeps the
// bytes it had and the file stays.
#include "run.h"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/host_files.h"
#include "support/scratch_dir.h"

namespace lorzip {
namespace {

namespace fs = std::filesystem;

// Log-like lines, a little over two and a half blocks of them.
std::string PurgedLines() {
  std::string text;
  for (int i = 0; text.size() < 5 * kBlockSize / 2; ++i) {
    text += "FILE" + std::to_string(i) + ".ZIP,JOHN DOE," + std::to_string(i % 28 + 1) +
            "-11-2026,10:00,U\r\n";
  }
  return text;
}

std::size_t Deflate(libdeflate_compressor* c, const unsigned char* in, std::size_t n,
                    unsigned char* out, std::size_t room) {
  return libdeflate_deflate_compress(c, in, n, out, room);
}

// Deflaters that go wrong on one block of the three.
std::size_t FlipAByteOfTheSecond(libdeflate_compressor* c, uint64_t block, const unsigned char* in,
                                 std::size_t n, unsigned char* out, std::size_t room) {
  std::size_t size = Deflate(c, in, n, out, room);
  // Blocks count from 0 here and from 1 in the message, so block 1 is reported as "block 2". XOR
  // with a nonzero mask is sure to change the byte, while the size stays as it was: a comparison
  // of lengths alone would see nothing.
  if (block == 1 && size > 0) out[size / 2] ^= 0x10;
  return size;
}

std::size_t FlipTheFirstLastBit(libdeflate_compressor* c, uint64_t block, const unsigned char* in,
                                std::size_t n, unsigned char* out, std::size_t room) {
  std::size_t size = Deflate(c, in, n, out, room);
  // Deflate keeps the final-block flag in the lowest bit of a stream's first byte, which is why
  // the mask is 0x01 on out[0].
  if (block == 0 && size > 0) out[0] ^= 0x01;  // the first deflate block's final bit
  return size;
}

std::size_t CutTheLastShort(libdeflate_compressor* c, uint64_t block, const unsigned char* in,
                            std::size_t n, unsigned char* out, std::size_t room) {
  std::size_t size = Deflate(c, in, n, out, room);
  // The bytes in out are whole; only the returned count is one less. A size of 0, libdeflate's
  // sign that the output did not fit, is passed on, since 0 - 1 would wrap to a huge size_t.
  return block == 2 && size > 0 ? size - 1 : size;
}

std::size_t DeflateTheWrongBytes(libdeflate_compressor* c, uint64_t block, const unsigned char* in,
                                 std::size_t n, unsigned char* out, std::size_t room) {
  if (block != 2) return Deflate(c, in, n, out, room);
  // The result is a well-formed stream of the right uncompressed length, so inflating it gives no
  // error and only its content can betray it. The input is const, hence the copy. Its last byte is
  // the line feed that ends the text: 0x0A ^ 0x20 = 0x2A.
  std::vector<unsigned char> other(in, in + n);
  other[n - 1] ^= 0x20;
  return Deflate(c, other.data(), n, out, room);
}

struct Outcome {
  int exitCode = -1;
  std::string out, err;
};

// Runs lorzip with args in process, its output captured.
Outcome RunLorzip(const std::vector<std::string>& args, BlockDeflate deflate) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  Outcome run;
  run.exitCode = Run(args, out, err, deflate);
  for (auto [file, text] : {std::pair{out, &run.out}, std::pair{err, &run.err}}) {
    // Run leaves the position at the end of what it wrote, and C asks for a repositioning between
    // writing and reading the same stream.
    std::rewind(file);
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
      text->append(buffer, got);
    }
    std::fclose(file);
  }
  return run;
}

class LorzipRunTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so an empty dir_ never turns the
  // paths into names in the root folder.
  void SetUp() override { ASSERT_FALSE(dir_.empty()); }
  // The environment belongs to the whole process: a value left behind would set the thread count
  // of later tests too.
  void TearDown() override { unsetenv("LORZIP_THREADS"); }
  std::vector<std::string> Listing() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    // directory_iterator gives names in no fixed order; sorted, they can be compared with a
    // literal list.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Must stay declared before dir_, which is initialised from it.
  lorvant::testing::ScratchDir scratch_;
  const std::string dir_ = scratch_.path();
};

TEST_F(LorzipRunTest, ABlockThatFailsItsCheckLeavesTheArchiveAndTheFile) {
  const std::string archive = dir_ + "/DOWNLOAD.001", file = dir_ + "/DOWNLOAD.OLD";
  const std::string lines = PurgedLines();
  ASSERT_EQ(3u, BlockCount(lines.size()));
  // An archive that holds an entry already.
  lorvant::testing::WriteHostFile(file, "the lines of the purge before\r\n");
  // This run moves the file, so the archive then holds one entry and the file is gone until the
  // loop writes it again.
  Outcome first = RunLorzip({"-ex", "-m", archive, file}, nullptr);
  ASSERT_EQ(0, first.exitCode) << first.err;
  const std::string before = lorvant::testing::ReadHostFile(archive);
  struct Case {
    const char* what;
    BlockDeflate deflate;
    const char* block;
  } cases[] = {
      {"a byte of the second block changed", FlipAByteOfTheSecond, "block 2: "},
      {"the first block ending in its first deflate block", FlipTheFirstLastBit, "block 1: "},
      {"the last block cut short", CutTheLastShort, "block 3: "},
      {"the last block deflated from other bytes", DeflateTheWrongBytes, "block 3: "},
  };
  // One thread, fewer threads than blocks, and more threads than the three blocks: the same block
  // must be named each time.
  for (const char* threads : {"1", "2", "15"}) {
    setenv("LORZIP_THREADS", threads, 1);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", " + threads + " threads");
      lorvant::testing::WriteHostFile(file, lines);
      Outcome run = RunLorzip({"-ex", "-m", archive, file}, c.deflate);
      EXPECT_EQ(6, run.exitCode) << run.err;
      EXPECT_EQ("", run.out);
      // Position 0 means that the message begins with this text; what follows the block number is
      // left open.
      EXPECT_EQ(0u, run.err.find("lorzip: check of " + archive + " failed: " + c.block)) << run.err;
      // Compared inside EXPECT_TRUE so that a failure prints the short message and not both
      // contents in full.
      EXPECT_TRUE(lorvant::testing::ReadHostFile(archive) == before) << "the archive changed";
      EXPECT_TRUE(lorvant::testing::ReadHostFile(file) == lines) << "the file changed";
      // Exactly these two names: the temporary file must be gone as well.
      EXPECT_EQ((std::vector<std::string>{"DOWNLOAD.001", "DOWNLOAD.OLD"}), Listing());
    }
  }
  // The same run with lorzip's own deflater stores the file.
  Outcome run = RunLorzip({"-ex", "-m", archive, file}, nullptr);
  // The file still holds the lines from the last failed case, so this run also shows that a
  // failure does not hinder a later attempt.
  EXPECT_EQ(0, run.exitCode) << run.err;
  EXPECT_EQ((std::vector<std::string>{"DOWNLOAD.001"}), Listing());
}

}  // namespace
}  // namespace lorzip
