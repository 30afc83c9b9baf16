#include "lorzip/block_check.h"

#include <libdeflate.h>

#include <cstring>

namespace lorzip {

namespace {
constexpr std::size_t kOutputChunk = 64 * 1024;
constexpr std::size_t kWindow = 32768;  // how far back a deflate block may reach
}  // namespace

BlockInflater::BlockInflater() : output_(kOutputChunk) {
  ready_ = inflateInit2(&strm_, -15) == Z_OK;
}

BlockInflater::~BlockInflater() {
  if (ready_) inflateEnd(&strm_);
}

BlockFault BlockInflater::Inflate(std::size_t n, const unsigned char* original, std::size_t length,
                                  std::size_t produced, bool last, StreamShape* shape) {
  bool ended = false;
  int where = 0;  // strm_.data_type after the last call that made progress
  for (;;) {
    strm_.next_out = output_.data();
    strm_.avail_out = static_cast<uInt>(output_.size());
    uInt before = strm_.avail_in;
    // Z_BLOCK: inflate returns at the end of each deflate block, where the next one begins,
    // and after the final block's end, before it skips to the byte boundary.
    int status = inflate(&strm_, Z_BLOCK);
    std::size_t got = output_.size() - strm_.avail_out;
    // memcmp is not given the null pointer of an empty file, even for no bytes.
    if (got > length - produced ||
        (got > 0 && std::memcmp(output_.data(), original + produced, got) != 0)) {
      return "its stored bytes differ from the file";
    }
    produced += got;
    if (status == Z_STREAM_END) {
      if (!last) return "it does not end where it should";
      break;
    }
    if (status == Z_BUF_ERROR && got == 0 && strm_.avail_in == before) {
      // Nothing more to be had: the data ended where the call before left it.
      if (last) return "it does not end where it should";
      break;
    }
    if (status == Z_MEM_ERROR) return "out of memory";
    if (status != Z_OK) return "it is not a valid deflate stream";
    where = strm_.data_type;
    if ((where & 128) != 0) {
      uint64_t at = uint64_t{n - strm_.avail_in} * 8 - static_cast<uint64_t>(where & 7);
      if ((where & 64) != 0) {
        ended = true;
        if (shape != nullptr) shape->endBit = at;
      } else if (shape != nullptr) {
        shape->lastHeaderBit = at;
        shape->lastHeaderOut = produced;
      }
    }
  }
  if (strm_.avail_in != 0) return "it does not end where it should";
  // Last: the stream ended after its final block. Otherwise: just past a block's end, on a
  // byte boundary, and not in the final block.
  bool boundary = last ? ended : (where & (128 | 64 | 7)) == 128;
  if (!boundary) return "it does not end where it should";
  if (produced != length) return "it holds fewer bytes than the file";
  return std::nullopt;
}

BlockFault BlockInflater::CheckStream(const unsigned char* data, std::size_t n,
                                      const unsigned char* original, std::size_t length,
                                      StreamShape* shape) {
  if (!ready_ || inflateReset(&strm_) != Z_OK) return "out of memory";
  *shape = StreamShape{};
  strm_.next_in = const_cast<unsigned char*>(data);
  strm_.avail_in = static_cast<uInt>(n);
  if (BlockFault why = Inflate(n, original, length, 0, true, shape)) return why;
  std::size_t headerByte = static_cast<std::size_t>(shape->lastHeaderBit / 8);
  shape->prefixCrc = libdeflate_crc32(0, data, headerByte);
  shape->headerByte = data[headerByte];
  return std::nullopt;
}

BlockFault BlockInflater::CheckJoined(const unsigned char* joined, std::size_t n,
                                      const unsigned char* original, std::size_t length,
                                      const StreamShape& shape) {
  if (!ready_ || inflateReset(&strm_) != Z_OK) return "out of memory";
  std::size_t headerByte = static_cast<std::size_t>(shape.lastHeaderBit / 8);
  unsigned before = static_cast<unsigned>(shape.lastHeaderBit % 8);  // bits of the block before
  if (n <= headerByte || shape.lastHeaderOut > length) return "it does not end where it should";
  if (libdeflate_crc32(0, joined, headerByte) != shape.prefixCrc ||
      ((joined[headerByte] ^ shape.headerByte) & ((1u << before) - 1)) != 0) {
    return "its data before the last deflate block changed when it was joined";
  }
  // The inflater as it stands at the header: the file's bytes behind it as its window, and
  // the header's byte in its bit buffer without the bits that came before the header.
  std::size_t from = shape.lastHeaderOut > kWindow ? shape.lastHeaderOut - kWindow : 0;
  if (shape.lastHeaderOut > from &&
      inflateSetDictionary(&strm_, original + from,
                           static_cast<uInt>(shape.lastHeaderOut - from)) != Z_OK) {
    return "out of memory";
  }
  std::size_t start = headerByte;
  if (before != 0) {
    if (inflatePrime(&strm_, static_cast<int>(8 - before), joined[headerByte] >> before) != Z_OK) {
      return "out of memory";
    }
    ++start;
  }
  strm_.next_in = const_cast<unsigned char*>(joined + start);
  strm_.avail_in = static_cast<uInt>(n - start);
  return Inflate(n - start, original, length, shape.lastHeaderOut, false, nullptr);
}

std::size_t JoinBlock(unsigned char* data, std::size_t n, uint64_t lastHeaderBit, uint64_t endBit) {
  if (n == 0 || lastHeaderBit >= endBit || (endBit + 7) / 8 != n) return 0;
  unsigned char& header = data[lastHeaderBit / 8];
  unsigned char finalBit = static_cast<unsigned char>(1u << (lastHeaderBit % 8));
  if ((header & finalBit) == 0) return 0;
  header = static_cast<unsigned char>(header & ~finalBit);
  unsigned used = static_cast<unsigned>(endBit % 8);  // bits of the last byte in use (0: all)
  if (used != 0) data[n - 1] = static_cast<unsigned char>(data[n - 1] & ((1u << used) - 1));
  // The empty stored block: three bits 000 (not final, stored), zeros to the byte boundary,
  // then its length 0 and that length's complement.
  if (used == 0 || used > 5) data[n++] = 0;
  static constexpr unsigned char kEmptyStored[] = {0x00, 0x00, 0xff, 0xff};
  std::memcpy(data + n, kEmptyStored, sizeof kEmptyStored);
  return n + sizeof kEmptyStored;
}

}  // namespace lorzip
