// The parallel deflate and the check of its stream, in process: what the check accepts
// inflates to the file, and every kind of damage to the stream or its block map is refused.
#include "block_check.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "parallel_deflate.h"

namespace lorzip {
namespace {

// A file of log-like text with stretches of noise, open for reading.
class SourceFile {
 public:
  explicit SourceFile(std::size_t size) {
    char name[] = "/tmp/lorvant-block-check-XXXXXX";
    fd_ = mkstemp(name);
    unlink(name);
    std::mt19937 gen(size);
    while (bytes_.size() < size) {
      if (gen() % 4 == 0) {
        for (int i = 0; i < 3000; ++i) bytes_ += static_cast<char>(gen());
      } else {
        bytes_ += "FILE" + std::to_string(gen() % 5000) + ".ZIP,JOHN DOE,12-01-2026,10:00\r\n";
      }
    }
    bytes_.resize(size);
    EXPECT_EQ(static_cast<ssize_t>(size), pwrite(fd_, bytes_.data(), size, 0));
  }
  ~SourceFile() { close(fd_); }
  int fd() const { return fd_; }
  const std::string& bytes() const { return bytes_; }

 private:
  int fd_ = -1;
  std::string bytes_;
};

struct Stream {
  std::string data;
  DeflateTotals totals;
};

Stream DeflateAll(const SourceFile& file, unsigned threads) {
  ParallelDeflate deflate(file.fd(), file.bytes().size(), 9, threads);
  Stream stream;
  char buffer[8192];
  for (;;) {
    int64_t got = deflate.Read(buffer, sizeof buffer);
    EXPECT_GE(got, 0);
    if (got <= 0) break;
    stream.data.append(buffer, static_cast<std::size_t>(got));
  }
  stream.totals = deflate.totals();
  return stream;
}

// Inflates a whole raw deflate stream in one go, as unzip does.
std::string InflateWhole(const std::string& data) {
  z_stream strm{};
  EXPECT_EQ(Z_OK, inflateInit2(&strm, -15));
  std::string out;
  char buffer[65536];
  strm.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  strm.avail_in = static_cast<uInt>(data.size());
  int status = Z_OK;
  while (status == Z_OK) {
    strm.next_out = reinterpret_cast<Bytef*>(buffer);
    strm.avail_out = sizeof buffer;
    status = inflate(&strm, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - strm.avail_out);
  }
  inflateEnd(&strm);
  return status == Z_STREAM_END ? out : "<broken: " + std::to_string(status) + ">";
}

BlockCheckResult Check(const std::string& data, const std::vector<uint64_t>& ends,
                       const SourceFile& file, unsigned threads) {
  std::size_t at = 0;
  auto read = [&](char* buffer, std::size_t n) -> int64_t {
    std::size_t take = std::min(n, data.size() - at);
    std::memcpy(buffer, data.data() + at, take);
    at += take;
    return static_cast<int64_t>(take);
  };
  return CheckDeflatedBlocks(read, ends, file.fd(), file.bytes().size(), threads);
}

TEST(BlockCheckTest, AcceptsTheStreamOfEveryThreadCountAndItInflatesWhole) {
  for (std::size_t size :
       {std::size_t{0}, std::size_t{1}, kBlockSize, kBlockSize + 1, 7 * kBlockSize + 999}) {
    SourceFile file(size);
    uLong crc =
        crc32(0, reinterpret_cast<const Bytef*>(file.bytes().data()), static_cast<uInt>(size));
    for (unsigned threads : {1u, 2u, 15u}) {
      SCOPED_TRACE(std::to_string(size) + " bytes, " + std::to_string(threads) + " threads");
      Stream stream = DeflateAll(file, threads);
      EXPECT_EQ(size, stream.totals.size);
      EXPECT_EQ(stream.data.size(), stream.totals.compressedSize);
      EXPECT_EQ(crc, stream.totals.crc);
      EXPECT_TRUE(InflateWhole(stream.data) == file.bytes());
      BlockCheckResult result = Check(stream.data, stream.totals.blockEnds, file, threads);
      EXPECT_TRUE(result.ok) << result.why;
      EXPECT_EQ(crc, result.crc);
    }
  }
}

TEST(BlockCheckTest, RefusesADamagedStreamOrBlockMap) {
  SourceFile file(6 * kBlockSize + 12345);
  Stream good = DeflateAll(file, 4);
  const std::vector<uint64_t>& ends = good.totals.blockEnds;
  ASSERT_EQ(7u, ends.size());

  // One deflate of the whole file: a valid stream of the right bytes, but not in the blocks
  // the map names, so nothing says where a block may start.
  std::string whole(compressBound(file.bytes().size()), '\0');
  z_stream strm{};
  ASSERT_EQ(Z_OK, deflateInit2(&strm, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY));
  strm.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(file.bytes().data()));
  strm.avail_in = static_cast<uInt>(file.bytes().size());
  strm.next_out = reinterpret_cast<Bytef*>(whole.data());
  strm.avail_out = static_cast<uInt>(whole.size());
  ASSERT_EQ(Z_STREAM_END, deflate(&strm, Z_FINISH));
  whole.resize(strm.total_out);
  deflateEnd(&strm);

  auto flipped = [&](std::size_t at) {
    std::string data = good.data;
    data[at] = static_cast<char>(data[at] ^ 0x10);
    return data;
  };
  auto shifted = [&](std::size_t block, int by) {
    std::vector<uint64_t> map = ends;
    map[block] = static_cast<uint64_t>(static_cast<int64_t>(map[block]) + by);
    return map;
  };
  std::vector<uint64_t> wholeMap = ends;
  wholeMap.back() = whole.size();
  struct Case {
    const char* what;
    std::string data;
    std::vector<uint64_t> map;
  } cases[] = {
      {"a byte changed in a middle block", flipped((ends[2] + ends[3]) / 2), ends},
      {"a byte changed in the last block", flipped(good.data.size() - 3), ends},
      {"the stream cut short", good.data.substr(0, good.data.size() - 1), ends},
      {"a byte after the end", good.data + "x", ends},
      {"a block boundary moved back", good.data, shifted(3, -1)},
      {"a block boundary moved on", good.data, shifted(3, +1)},
      {"a block missing from the map", good.data,
       std::vector<uint64_t>(ends.begin() + 1, ends.end())},
      {"one deflate of the whole file", whole, wholeMap},
  };
  for (const Case& c : cases) {
    for (unsigned threads : {1u, 3u}) {
      BlockCheckResult result = Check(c.data, c.map, file, threads);
      EXPECT_FALSE(result.ok) << c.what << ", " << threads << " threads";
    }
  }
}

// The stream holds the file as it was when it was read; a file that grew since is refused,
// lest its new end be removed with it.
TEST(BlockCheckTest, RefusesAFileThatGrewAfterItWasDeflated) {
  SourceFile file(3 * kBlockSize + 5);
  Stream stream = DeflateAll(file, 2);
  ASSERT_TRUE(Check(stream.data, stream.totals.blockEnds, file, 2).ok);
  ASSERT_EQ(1, pwrite(file.fd(), "x", 1, static_cast<off_t>(file.bytes().size())));
  BlockCheckResult result = Check(stream.data, stream.totals.blockEnds, file, 2);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ("the file changed its size while it was stored", result.why);
}

}  // namespace
}  // namespace lorzip
