// The parallel deflate and the check of its blocks, in process: the joined stream inflates
// to the file whatever the number of threads, and every kind of damage to a block is refused.
#include "block_check.h"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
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
    EXPECT_GE(got, 0) << deflate.checkFailure();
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
  return status == Z_STREAM_END && strm.avail_in == 0
             ? out
             : "<broken: " + std::to_string(status) + ">";
}

const unsigned char* Bytes(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

TEST(BlockCheckTest, TheStreamIsTheSameOnEveryThreadCountAndInflatesWhole) {
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, kBlockSize, kBlockSize + 1,
                           3 * kBlockSize + 999}) {
    SourceFile file(size);
    uLong crc = crc32(0, Bytes(file.bytes()), static_cast<uInt>(size));
    std::string first;
    for (unsigned threads : {1u, 2u, 15u}) {
      SCOPED_TRACE(std::to_string(size) + " bytes, " + std::to_string(threads) + " threads");
      Stream stream = DeflateAll(file, threads);
      EXPECT_EQ(size, stream.totals.size);
      EXPECT_EQ(stream.data.size(), stream.totals.compressedSize);
      EXPECT_EQ(crc, stream.totals.crc);
      EXPECT_EQ(crc32(0, Bytes(stream.data), static_cast<uInt>(stream.data.size())),
                stream.totals.streamCrc);
      EXPECT_TRUE(InflateWhole(stream.data) == file.bytes());
      if (threads == 1) first = stream.data;
      EXPECT_TRUE(stream.data == first) << "another stream than on one thread";
    }
  }
}

// One block's deflate data as libdeflate ends it, and as it is joined.
struct Block {
  std::string raw;     // a complete stream, its last deflate block final
  std::string joined;  // the final bit cleared, an empty stored block after it
};

Block DeflateBlock(const std::string& bytes) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(9);
  std::string out(libdeflate_deflate_compress_bound(c, bytes.size()) + kJoinExtra, '\0');
  std::size_t n = libdeflate_deflate_compress(c, bytes.data(), bytes.size(), out.data(),
                                              out.size() - kJoinExtra);
  libdeflate_free_compressor(c);
  Block block;
  block.raw = out.substr(0, n);
  BlockInflater inflater;
  uint64_t lastHeader = 0, end = 0;
  EXPECT_TRUE(inflater.FindLastBlock(Bytes(out), n, &lastHeader, &end));
  n = JoinBlock(reinterpret_cast<unsigned char*>(out.data()), n, lastHeader, end);
  EXPECT_NE(0u, n);
  block.joined = out.substr(0, n);
  return block;
}

// Wherever the last deflate block ends against a byte, the joined block ends on a boundary.
TEST(BlockCheckTest, AJoinedBlockEndsOnAByteBoundaryWhereverItsDataEnds) {
  SourceFile file(kBlockSize);
  std::set<uint64_t> endings;
  for (std::size_t length = 1; length < 20000 && endings.size() < 8; length += 3) {
    std::string bytes = file.bytes().substr(length * 13, length);
    Block block = DeflateBlock(bytes);
    BlockInflater inflater;
    uint64_t lastHeader = 0, end = 0;
    ASSERT_TRUE(inflater.FindLastBlock(Bytes(block.raw), block.raw.size(), &lastHeader, &end));
    endings.insert(end % 8);
    EXPECT_EQ("", inflater.Check(Bytes(block.joined), block.joined.size(), Bytes(bytes),
                                 bytes.size(), false))
        << length << " bytes";
    // Followed by another block, the two inflate as one stream.
    Block next = DeflateBlock(bytes);
    EXPECT_TRUE(InflateWhole(block.joined + next.raw) == bytes + bytes) << length << " bytes";
  }
  EXPECT_EQ(8u, endings.size()) << "not every bit position at the end was tried";
}

TEST(BlockCheckTest, RefusesADamagedBlock) {
  SourceFile file(kBlockSize);
  const std::string& bytes = file.bytes();
  Block good = DeflateBlock(bytes);
  auto flipped = [](std::string data, std::size_t at) {
    data[at] = static_cast<char>(data[at] ^ 0x10);
    return data;
  };
  std::string otherBytes = flipped(bytes, bytes.size() / 2);
  // A block that reaches back into the one before it: deflated with the preceding text as its
  // dictionary, it inflates to the file only after that text, never on its own.
  std::string reaching(compressBound(bytes.size()), '\0');
  {
    z_stream strm{};
    EXPECT_EQ(Z_OK, deflateInit2(&strm, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY));
    EXPECT_EQ(Z_OK, deflateSetDictionary(&strm, Bytes(bytes), 32768));
    strm.next_in = const_cast<Bytef*>(Bytes(bytes));
    strm.avail_in = static_cast<uInt>(bytes.size());
    strm.next_out = reinterpret_cast<Bytef*>(reaching.data());
    strm.avail_out = static_cast<uInt>(reaching.size());
    EXPECT_EQ(Z_OK, deflate(&strm, Z_SYNC_FLUSH));
    reaching.resize(strm.total_out);
    deflateEnd(&strm);
  }
  std::string longer = bytes + "x";
  std::string badStored = good.joined;
  badStored[badStored.size() - 1] = 0x7f;  // the stored block's length and its complement differ
  struct Case {
    const char* what;
    std::string data;
    const std::string* original;
    bool last;
  } cases[] = {
      {"a byte changed in the middle", flipped(good.joined, good.joined.size() / 2), &bytes, false},
      {"a byte changed near the end", flipped(good.joined, good.joined.size() - 8), &bytes, false},
      {"a byte changed in the last block", flipped(good.raw, good.raw.size() - 3), &bytes, true},
      {"cut short", good.joined.substr(0, good.joined.size() - 1), &bytes, false},
      {"the last block cut short", good.raw.substr(0, good.raw.size() - 1), &bytes, true},
      {"a byte after the end", good.joined + "x", &bytes, false},
      {"a byte after the end of the last block", good.raw + "x", &bytes, true},
      {"the final bit left set", good.raw, &bytes, false},
      {"the last block not final", good.joined, &bytes, true},
      {"the empty stored block damaged", badStored, &bytes, false},
      {"a file that differs in one byte", good.joined, &otherBytes, false},
      {"a file one byte longer", good.joined, &longer, false},
      {"a block that reaches back before its start", reaching, &bytes, false},
  };
  BlockInflater inflater;
  ASSERT_EQ("", inflater.Check(Bytes(good.joined), good.joined.size(), Bytes(bytes), bytes.size(),
                               false));
  ASSERT_EQ("", inflater.Check(Bytes(good.raw), good.raw.size(), Bytes(bytes), bytes.size(), true));
  for (const Case& c : cases) {
    EXPECT_NE("", inflater.Check(Bytes(c.data), c.data.size(), Bytes(*c.original),
                                 c.original->size(), c.last))
        << c.what;
  }
  uint64_t lastHeader = 0, end = 0;
  EXPECT_FALSE(inflater.FindLastBlock(Bytes(good.joined), good.joined.size(), &lastHeader, &end))
      << "a joined block is not a whole stream";
  EXPECT_FALSE(inflater.FindLastBlock(Bytes(good.raw), good.raw.size() - 1, &lastHeader, &end))
      << "a stream cut short";
}

}  // namespace
}  // namespace lorzip
