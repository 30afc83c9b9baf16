// The parallel deflate and the check of its blocks, in process: the joined stream inflates
// to the file whatever the number of threads, and every kind of damage to a block is refused.
#include "lorzip/block_check.h"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>

#include "lorzip/parallel_deflate.h"
#include "system/disk.h"

namespace lorzip {
namespace {

// A file of log-like text with stretches of noise, open for reading.
class SourceFile {
 public:
  explicit SourceFile(std::size_t size) {
    char name[] = "/tmp/lorvant-block-check-XXXXXX";
    file_ = lorvant::UniqueFd(mkstemp(name), name, &lorvant::PosixDiskInstance());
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
    EXPECT_EQ(static_cast<ssize_t>(size), pwrite(file_.get(), bytes_.data(), size, 0));
  }
  const lorvant::UniqueFd& file() const { return file_; }
  const std::string& bytes() const { return bytes_; }

 private:
  lorvant::UniqueFd file_;
  std::string bytes_;
};

struct Stream {
  std::string data;
  DeflateTotals totals;
};

Stream DeflateAll(const SourceFile& file, unsigned threads) {
  ParallelDeflate deflate(file.file(), file.bytes().size(), 9, threads);
  Stream stream;
  char buffer[8192];
  for (;;) {
    int64_t got = deflate.Read(buffer, sizeof buffer);
    EXPECT_GE(got, 0) << deflate.checkFailure().value_or("");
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
  return status == Z_STREAM_END && strm.avail_in == 0 ? out
                                                      : "<broken: " + std::to_string(status) + ">";
}

const unsigned char* Bytes(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

TEST(BlockCheckTest, TheStreamIsTheSameOnEveryThreadCountAndInflatesWhole) {
  for (std::size_t size :
       {std::size_t{0}, std::size_t{1}, kBlockSize, kBlockSize + 1, 3 * kBlockSize + 999}) {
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
  StreamShape shape;   // what CheckStream found of raw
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
  EXPECT_EQ(std::nullopt,
            inflater.CheckStream(Bytes(out), n, Bytes(bytes), bytes.size(), &block.shape));
  n = JoinBlock(reinterpret_cast<unsigned char*>(out.data()), n, block.shape.lastHeaderBit,
                block.shape.endBit);
  EXPECT_NE(0u, n);
  block.joined = out.substr(0, n);
  return block;
}

// The check of a block as lorzip makes it: the deflater's data raw, and the data written,
// joined from it unless last. "" or what is wrong, and which step found it (1: CheckStream,
// 3: CheckJoined; block_check.h).
std::pair<int, std::string> CheckAsWritten(BlockInflater& inflater, const std::string& raw,
                                           const std::string& written, const std::string& original,
                                           bool last) {
  StreamShape shape;
  BlockFault why =
      inflater.CheckStream(Bytes(raw), raw.size(), Bytes(original), original.size(), &shape);
  if (why) return {1, *why};
  if (last) return {0, written == raw ? "" : "<the last block is written as it came>"};
  why =
      inflater.CheckJoined(Bytes(written), written.size(), Bytes(original), original.size(), shape);
  return {why ? 3 : 0, why.value_or("")};
}

// Wherever the last deflate block ends against a byte, the joined block ends on a boundary.
TEST(BlockCheckTest, AJoinedBlockEndsOnAByteBoundaryWhereverItsDataEnds) {
  SourceFile file(kBlockSize);
  std::set<uint64_t> endings;
  BlockInflater inflater;
  for (std::size_t length = 1; length < 20000 && endings.size() < 8; length += 3) {
    std::string bytes = file.bytes().substr(length * 13, length);
    Block block = DeflateBlock(bytes);
    endings.insert(block.shape.endBit % 8);
    EXPECT_EQ(std::make_pair(0, std::string()),
              CheckAsWritten(inflater, block.raw, block.joined, bytes, false))
        << length << " bytes";
    // Followed by another block, the two inflate as one stream.
    Block next = DeflateBlock(bytes);
    EXPECT_TRUE(InflateWhole(block.joined + next.raw) == bytes + bytes) << length << " bytes";
  }
  EXPECT_EQ(8u, endings.size()) << "not every bit position at the end was tried";
}

// A block of several deflate blocks, its last one starting at every bit of a byte: the joined
// end is checked from there with the file before it as the dictionary.
TEST(BlockCheckTest, TheJoinedEndIsCheckedFromTheLastHeaderWhereverItStarts) {
  SourceFile file(kBlockSize);
  std::set<uint64_t> headers;
  bool fullWindow = false;  // a last deflate block with 32 KiB or more of the file before it
  BlockInflater inflater;
  const std::size_t length = 400000;
  for (std::size_t at = 0; at + length < kBlockSize && (headers.size() < 8 || !fullWindow);
       at += 10007) {
    std::string bytes = file.bytes().substr(at, length);
    Block block = DeflateBlock(bytes);
    if (block.shape.lastHeaderBit == 0) continue;  // one deflate block only
    headers.insert(block.shape.lastHeaderBit % 8);
    fullWindow = fullWindow || block.shape.lastHeaderOut > 32768;
    EXPECT_EQ(std::make_pair(0, std::string()),
              CheckAsWritten(inflater, block.raw, block.joined, bytes, false))
        << length << " bytes";
    EXPECT_TRUE(InflateWhole(block.joined + DeflateBlock("x").raw) == bytes + "x")
        << length << " bytes";
  }
  EXPECT_EQ(8u, headers.size()) << "not every bit position of the last header was tried";
  EXPECT_TRUE(fullWindow) << "no last deflate block had a whole window before it";
}

TEST(BlockCheckTest, RefusesADamagedBlock) {
  SourceFile file(kBlockSize);
  const std::string& bytes = file.bytes();
  Block good = DeflateBlock(bytes);
  ASSERT_GT(good.shape.lastHeaderBit, 64u) << "the test needs more than one deflate block";
  auto flipped = [](std::string data, std::size_t at, int bit = 4) {
    data[at] = static_cast<char>(data[at] ^ (1 << bit));
    return data;
  };
  const std::size_t headerByte = good.shape.lastHeaderBit / 8;
  const int headerBit = static_cast<int>(good.shape.lastHeaderBit % 8);
  std::string otherBytes = flipped(bytes, bytes.size() / 2);
  std::string otherEnd = flipped(bytes, bytes.size() - 10);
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
    EXPECT_EQ(Z_STREAM_END, deflate(&strm, Z_FINISH));
    reaching.resize(strm.total_out);
    deflateEnd(&strm);
  }
  std::string longer = bytes + "x";
  std::string badStored = good.joined;
  badStored[badStored.size() - 1] = 0x7f;  // the stored block's length and its complement differ
  // A bit before the last header, in the header's own byte (or the byte before, when the
  // header starts a byte), changed by the join.
  std::string bitBefore = headerBit > 0 ? flipped(good.joined, headerByte, headerBit - 1)
                                        : flipped(good.joined, headerByte - 1, 7);
  struct Case {
    const char* what;
    std::string raw;      // the deflater's data
    std::string written;  // the block as it is to be written
    const std::string* original;
    bool last;
    int step;  // which step of the check refuses it
  } cases[] = {
      // The deflater's data damaged: refused before it is joined.
      {"a byte changed in the middle", flipped(good.raw, good.raw.size() / 2), good.joined, &bytes,
       false, 1},
      {"a byte changed near the end", flipped(good.raw, good.raw.size() - 8), good.joined, &bytes,
       false, 1},
      {"a byte changed in the last block", flipped(good.raw, good.raw.size() - 3),
       flipped(good.raw, good.raw.size() - 3), &bytes, true, 1},
      {"cut short", good.raw.substr(0, good.raw.size() - 1), good.joined, &bytes, false, 1},
      {"the last block cut short", good.raw.substr(0, good.raw.size() - 1),
       good.raw.substr(0, good.raw.size() - 1), &bytes, true, 1},
      {"a byte after the end of the last block", good.raw + "x", good.raw + "x", &bytes, true, 1},
      {"not a complete stream", good.joined, good.joined, &bytes, false, 1},
      {"the last block not final", good.joined, good.joined, &bytes, true, 1},
      {"a file that differs in one byte", good.raw, good.joined, &otherBytes, false, 1},
      {"a file that differs near its end", good.raw, good.joined, &otherEnd, false, 1},
      {"a file one byte longer", good.raw, good.joined, &longer, false, 1},
      {"a block that reaches back before its start", reaching, reaching, &bytes, true, 1},
      // The join damaged: the block as written refused.
      {"a byte changed in the middle when joined", good.raw, flipped(good.joined, headerByte / 2),
       &bytes, false, 3},
      {"a byte changed just before the last header's byte", good.raw,
       flipped(good.joined, headerByte - 1), &bytes, false, 3},
      {"a bit before the last header changed", good.raw, bitBefore, &bytes, false, 3},
      {"a byte changed in the last deflate block", good.raw,
       flipped(good.joined, good.joined.size() - 8), &bytes, false, 3},
      {"the joined block cut short", good.raw, good.joined.substr(0, good.joined.size() - 1),
       &bytes, false, 3},
      {"a byte after the end", good.raw, good.joined + "x", &bytes, false, 3},
      {"the final bit left set", good.raw, good.raw, &bytes, false, 3},
      {"the empty stored block damaged", good.raw, badStored, &bytes, false, 3},
  };
  BlockInflater inflater;
  ASSERT_EQ(std::make_pair(0, std::string()),
            CheckAsWritten(inflater, good.raw, good.joined, bytes, false));
  ASSERT_EQ(std::make_pair(0, std::string()),
            CheckAsWritten(inflater, good.raw, good.raw, bytes, true));
  for (const Case& c : cases) {
    auto [step, why] = CheckAsWritten(inflater, c.raw, c.written, *c.original, c.last);
    EXPECT_NE("", why) << c.what;
    EXPECT_EQ(c.step, step) << c.what << ": " << why;
  }
}

}  // namespace
}  // namespace lorzip
