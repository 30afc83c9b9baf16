// Each block of the deflate stream, checked in memory before it is written.
//
// lorzip cuts the file into blocks and deflates each on its own (no block reaches back into
// the one before). A deflater ends every block's data with a final deflate block; to join the
// blocks into one stream, the final bit of that last deflate block is cleared and an empty
// stored block closes the data on a byte boundary (JoinBlock), except for the file's last
// block, which ends the stream.
//
// What is checked is that the block's data exactly as it will be written, inflated on its
// own, gives exactly the block's bytes of the file and ends where a new deflate block begins
// (byte-aligned, not in a final block; the last block alone ends the stream, with nothing
// after it). An inflater reading the stream from its start is in that same state at each
// such point, and a block that reached back before its start would fail on its own; so the
// stream as a whole inflates to the file, as unzip or 7z read it.
//
// The check inflates each block once, and the joined end of it a second time:
//
// 1. CheckStream inflates the deflater's data as it came, a complete stream: every byte it
//    gives is compared with the file's, the stream must end in its final block with no byte
//    after it, and it notes where the last deflate block's header begins (a bit of the data,
//    and how many bytes of the file came before it) and where the stream ends.
// 2. JoinBlock changes bits from that header on, and adds bytes at the end.
// 3. CheckJoined checks the block as joined: the bytes before the header's byte, and the bits
//    of that byte before the header, are those that step 1 inflated (their CRC and the bits
//    themselves), so an inflater reading the joined block from its start reaches the header
//    just as in step 1, with the same bytes of the file behind it. Deflate carries nothing
//    from one deflate block into the next but the bit position and the last 32 KiB of output,
//    so it then inflates the joined data from the header on, its bits before the header
//    skipped and those 32 KiB of the file (or as many as came before) given as the
//    dictionary, and compares it and its end as above.
// The file's last block is not joined: step 1 alone checks it as it is written.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lorzip {

// What a check found wrong with a block, in words for lorzip's message; nullopt when nothing.
using BlockFault = std::optional<std::string>;

// What CheckStream found of a stream, for JoinBlock and CheckJoined.
struct StreamShape {
  uint64_t lastHeaderBit = 0;     // where the last deflate block's header begins, in bits
  std::size_t lastHeaderOut = 0;  // bytes of the file inflated before that block
  uint64_t endBit = 0;            // where the stream ends, in bits
  uint32_t prefixCrc = 0;         // CRC-32 of the data's bytes before lastHeaderBit's byte
  unsigned char headerByte = 0;   // that byte
};

// A raw inflate stream kept for the life of a thread and reset for each block.
class BlockInflater {
 public:
  BlockInflater();
  ~BlockInflater();
  BlockInflater(const BlockInflater&) = delete;
  BlockInflater& operator=(const BlockInflater&) = delete;

  // Step 1: inflates data (n bytes) as one complete raw deflate stream and compares it with
  // original (length bytes); nullopt when it gives exactly original and ends in its final
  // block with nothing after it, with *shape filled in; otherwise what is wrong.
  BlockFault CheckStream(const unsigned char* data, std::size_t n, const unsigned char* original,
                         std::size_t length, StreamShape* shape);

  // Step 3: checks joined (n bytes), made by JoinBlock from data that passed CheckStream with
  // shape and the same original: nullopt when, read from its start, it gives exactly original
  // and ends on a byte-aligned boundary before a new deflate block, not in a final block, with
  // nothing after it; otherwise what is wrong.
  BlockFault CheckJoined(const unsigned char* joined, std::size_t n, const unsigned char* original,
                         std::size_t length, const StreamShape& shape);

 private:
  // Inflates from where next_in, the bit buffer and the dictionary were set, comparing with
  // original from offset produced on; nullopt or what is wrong. Fills *shape when it is given.
  BlockFault Inflate(std::size_t n, const unsigned char* original, std::size_t length,
                     std::size_t produced, bool last, StreamShape* shape);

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
