// Deflate on every core: the file is cut into blocks of kBlockSize bytes that are compressed
// at once on several threads, each primed with the 32 KiB of the file that precede it and
// ended with a sync flush (the last one with the end of the stream), so that their
// concatenation, in order, is one raw deflate stream that any inflater reads as a whole.
// The CRC-32 of the file is combined from those of the blocks.
//
// Memory stays bounded whatever the size of the file: only a window of blocks, a few per
// thread, is in memory at a time, and a block is compressed only once the reader has taken
// the block that lies a window before it.
#pragma once

#include <zlib.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace lorzip {

constexpr std::size_t kBlockSize = 128 * 1024;
constexpr std::size_t kDictionarySize = 32 * 1024;  // the reach of a deflate match

// Reads exactly n bytes at offset: 0, the errno of a failed read, or EIO when the file ends
// first (it was cut short while it was being stored). The deflate and its check read the
// file's blocks, and the 32 KiB before each, this way.
int ReadExactly(int fd, unsigned char* buffer, std::size_t n, uint64_t offset);

// The blocks a file of size bytes is cut into: at least one, so that an empty file still
// gives a stream (one final empty block).
inline uint64_t BlockCount(uint64_t size) {
  return size == 0 ? 1 : (size + kBlockSize - 1) / kBlockSize;
}

// Where the stream of one file stands: the sizes and CRC of what was handed out so far.
struct DeflateTotals {
  uint64_t size = 0;                // bytes of the file compressed and handed out
  uint64_t compressedSize = 0;      // bytes of deflate stream handed out
  uint32_t crc = 0;                 // CRC-32 of the first size bytes of the file
  std::vector<uint64_t> blockEnds;  // where each block's deflate data ends in the stream
};

class ParallelDeflate {
 public:
  // Compresses the first size bytes of fd (read with pread; the descriptor stays the
  // caller's) at level (0-9, or Z_DEFAULT_COMPRESSION) on threads threads (1: all of it
  // in the thread that reads).
  ParallelDeflate(int fd, uint64_t size, int level, unsigned threads);
  ~ParallelDeflate();
  ParallelDeflate(const ParallelDeflate&) = delete;
  ParallelDeflate& operator=(const ParallelDeflate&) = delete;

  // Copies up to n bytes of the stream into buffer, in order; 0 once the stream is complete,
  // -1 on a failure (error() then holds its errno: a failed read, EIO for a file that ended
  // early, ENOMEM for a failure of zlib).
  int64_t Read(char* buffer, std::size_t n);
  int error() const { return error_; }
  // Valid once Read has returned 0.
  const DeflateTotals& totals() const { return totals_; }

 private:
  struct Slot;
  struct Compressor;

  void Work(std::size_t worker);
  int Compress(Compressor& z, uint64_t block, Slot& slot);
  bool NextBlockReady(std::unique_lock<std::mutex>& lock);
  void Finish(const Slot& slot);

  const int fd_;
  const uint64_t size_;
  const uint64_t blocks_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Slot> slots_;  // block b lives in slot b % window while it is in flight
  std::vector<std::unique_ptr<Compressor>> compressors_;  // one per thread
  std::vector<std::thread> threads_;
  uint64_t nextToCompress_ = 0;  // the next block a thread takes
  uint64_t nextToRead_ = 0;      // the block Read hands out now
  std::size_t readOffset_ = 0;   // how much of it was handed out
  bool stopping_ = false;
  int error_ = 0;
  DeflateTotals totals_;
};

}  // namespace lorzip
