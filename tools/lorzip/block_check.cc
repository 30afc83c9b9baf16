#include "block_check.h"

#include <cstring>

namespace lorzip {

namespace {
constexpr std::size_t kOutputChunk = 256 * 1024;
}

BlockInflater::BlockInflater() : output_(kOutputChunk) {
  ready_ = inflateInit2(&strm_, -15) == Z_OK;
}

BlockInflater::~BlockInflater() {
  if (ready_) inflateEnd(&strm_);
}

bool BlockInflater::FindLastBlock(const unsigned char* data, std::size_t n,
                                  uint64_t* lastHeaderBit, uint64_t* endBit) {
  if (!ready_ || inflateReset(&strm_) != Z_OK) return false;
  strm_.next_in = const_cast<unsigned char*>(data);
  strm_.avail_in = static_cast<uInt>(n);
  *lastHeaderBit = 0;
  bool ended = false;
  for (;;) {
    strm_.next_out = output_.data();
    strm_.avail_out = static_cast<uInt>(output_.size());
    // Z_BLOCK: inflate returns at the end of each deflate block, where the next one begins,
    // and after the final block's end, before it skips to the byte boundary.
    int status = inflate(&strm_, Z_BLOCK);
    if (status == Z_STREAM_END) return ended && strm_.avail_in == 0;
    if (status != Z_OK) return false;  // damaged, or cut short
    if ((strm_.data_type & 128) == 0) continue;
    uint64_t at = uint64_t{n - strm_.avail_in} * 8 - static_cast<uint64_t>(strm_.data_type & 7);
    if ((strm_.data_type & 64) == 0) {
      *lastHeaderBit = at;
    } else {
      *endBit = at;
      ended = true;
    }
  }
}

std::string BlockInflater::Check(const unsigned char* deflated, std::size_t n,
                                 const unsigned char* original, std::size_t length, bool last) {
  if (!ready_ || inflateReset(&strm_) != Z_OK) return "out of memory";
  strm_.next_in = const_cast<unsigned char*>(deflated);
  strm_.avail_in = static_cast<uInt>(n);
  std::size_t produced = 0;
  int status = Z_OK;
  int where = 0;  // strm_.data_type after the last call that made progress
  for (;;) {
    strm_.next_out = output_.data();
    strm_.avail_out = static_cast<uInt>(output_.size());
    uInt before = strm_.avail_in;
    status = inflate(&strm_, Z_SYNC_FLUSH);
    std::size_t got = output_.size() - strm_.avail_out;
    // memcmp is not given the null pointer of an empty file, even for no bytes.
    if (got > length - produced ||
        (got > 0 && std::memcmp(output_.data(), original + produced, got) != 0)) {
      return "its stored bytes differ from the file";
    }
    produced += got;
    if (status == Z_BUF_ERROR && got == 0 && strm_.avail_in == before) {
      status = Z_OK;  // nothing more to be had: the data ended where the call before left it
      break;
    }
    where = strm_.data_type;
    if (status != Z_OK || (strm_.avail_in == 0 && strm_.avail_out != 0)) break;
  }
  // Not last: just past a block's end, on a byte boundary, and not in the final block.
  bool boundary = last ? status == Z_STREAM_END : status == Z_OK && (where & (128 | 64 | 7)) == 128;
  if (!boundary || strm_.avail_in != 0) return "it does not end where it should";
  if (produced != length) return "it holds fewer bytes than the file";
  return "";
}

std::size_t JoinBlock(unsigned char* data, std::size_t n, uint64_t lastHeaderBit,
                      uint64_t endBit) {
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
