// Each block of the deflate stream, checked in memory before it is written.
//
// lorzip cuts the file into blocks and deflates each on its own (no block reaches back into
// the one before). A deflater ends every block's data with a final deflate block; to join the
// blocks into one stream, the final bit of that last deflate block is cleared and an empty
// stored block closes the data on a byte boundary (JoinBlock), except for the file's last
// block, which ends the stream. The check (BlockInflater::Check) then inflates the block's
// data exactly as it will be written, on its own, and it must give exactly the block's bytes
// of the file and end where a new deflate block begins (byte-aligned, not in a final block;
// the last block alone ends the stream, with nothing after it). An inflater reading the
// stream from its start is in that same state at each such point, and a block that reached
// back before its start would fail on its own; so the stream as a whole inflates to the
// file, as unzip or 7z read it.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lorzip {

// A raw inflate stream kept for the life of a thread and reset for each block.
class BlockInflater {
 public:
  BlockInflater();
  ~BlockInflater();
  BlockInflater(const BlockInflater&) = delete;
  BlockInflater& operator=(const BlockInflater&) = delete;

  // Reads data as one complete raw deflate stream: where its last deflate block's header
  // begins and where the stream ends, in bits from data's start; false when data is not one
  // complete stream with nothing after it.
  bool FindLastBlock(const unsigned char* data, std::size_t n, uint64_t* lastHeaderBit,
                     uint64_t* endBit);

  // Inflates deflated on its own and compares it with original; "" when it gives exactly
  // original and ends as a block of its place ends (last: the end of the stream; otherwise
  // a byte-aligned boundary before a new deflate block), or what is wrong.
  std::string Check(const unsigned char* deflated, std::size_t n, const unsigned char* original,
                    std::size_t length, bool last);

 private:
  z_stream strm_{};
  bool ready_ = false;
  std::vector<unsigned char> output_;
};

// Turns a complete raw deflate stream of n bytes (its last deflate block's header at
// lastHeaderBit, its end at endBit) into a block of the joined stream: the final bit
// cleared, the bits after endBit cleared, and an empty stored block appended. data must have
// room for kJoinExtra more bytes; returns the new size, or 0 when the final bit is not where
// it was said to be.
constexpr std::size_t kJoinExtra = 5;
std::size_t JoinBlock(unsigned char* data, std::size_t n, uint64_t lastHeaderBit, uint64_t endBit);

}  // namespace lorzip
