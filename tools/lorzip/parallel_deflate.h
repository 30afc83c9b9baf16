// Deflate on every core: the file is cut into blocks of kBlockSize bytes that are compressed
// at once on several threads with libdeflate, each on its own, joined into one raw deflate
// stream (block_check.h) and checked in memory before they are handed out, so that their
// concatenation, in order, is one deflate stream that any inflater reads as a whole. The
// stream is the same whatever the number of threads. The CRC-32 of the file is combined from
// those of the blocks.
//
// Memory stays bounded whatever the size of the file: each thread holds one block of the
// file and its deflate data (in a buffer as large as the deflater may need, of which only
// the pages written take memory), and a window of blocks, about one and a half per thread,
// holds those being compressed and those finished that wait for the reader; a block is
// compressed only once the reader has taken the block that lies a window before it. On 15
// threads that stays under 64 MiB even for text that deflates to a sixth of its size.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lorzip/block_check.h"
#include "system/folder.h"

struct libdeflate_compressor;

namespace lorzip {

constexpr std::size_t kBlockSize = 2 * 1024 * 1024;
constexpr int kDefaultLevel = 6;  // what deflate's "default compression" means

// The blocks a file of size bytes is cut into: at least one, so that an empty file still
// gives a stream (one final empty block).
inline uint64_t BlockCount(uint64_t size) {
  return size == 0 ? 1 : (size + kBlockSize - 1) / kBlockSize;
}

// Where the stream of one file stands: the sizes and CRCs of what was handed out so far.
struct DeflateTotals {
  uint64_t size = 0;            // bytes of the file compressed, checked and handed out
  uint64_t compressedSize = 0;  // bytes of deflate stream handed out
  uint32_t crc = 0;             // CRC-32 of the first size bytes of the file
  uint32_t streamCrc = 0;       // CRC-32 of the deflate stream handed out
  BlockFault failedCheck;       // what a block's check found wrong, when the stream failed so
};

// What deflates one block of the file: block (its number, from 0), n bytes at in, into out,
// which has room bytes; returns the size of the complete raw deflate stream it wrote there, or
// 0 on a failure. lorzip uses libdeflate's (nullptr); a test may give one that damages the
// data, to see the check refuse the block.
using BlockDeflate = std::size_t (*)(libdeflate_compressor* deflater, uint64_t block,
                                     const unsigned char* in, std::size_t n, unsigned char* out,
                                     std::size_t room);

// One block compressed, joined and checked by one thread (or by Read without threads).
class BlockCompressor;

class ParallelDeflate {
 public:
  // Compresses the first size bytes of file (read at their offsets, through its disk; it
  // stays the caller's and must outlive this) at level (0-12, libdeflate's levels; 9 is deflate's
  // maximum as zip -9 means it) on threads threads (1: all of it in the thread that reads).
  // dropCache: the file goes once it is stored (-m), so that each block's pages in memory are given
  // up as soon as the block is compressed and checked, on the thread that did it, not all at once
  // when the file is removed. deflate: what deflates each block (nullptr: libdeflate).
  ParallelDeflate(const lorvant::UniqueFd& file, uint64_t size, int level, unsigned threads,
                  bool dropCache = false, BlockDeflate deflate = nullptr);
  ~ParallelDeflate();
  ParallelDeflate(const ParallelDeflate&) = delete;
  ParallelDeflate& operator=(const ParallelDeflate&) = delete;

  // Copies up to n bytes of the stream into buffer, in order; 0 once the stream is complete,
  // -1 on a failure. error() then holds the errno that libzip is given for it, as a source
  // of libzip reports a failure: the host's for a failed read, EIO for a file that ended
  // early or a block that failed its check, ENOMEM for a failure of the deflater.
  int64_t Read(char* buffer, std::size_t n);
  int error() const { return error_; }
  // What a block's check found wrong, when that was the failure.
  const BlockFault& checkFailure() const { return checkFailure_; }
  // Valid once Read has returned 0.
  const DeflateTotals& totals() const { return totals_; }

 private:
  struct Slot;

  void Work(std::size_t worker);
  int Compress(BlockCompressor& z, uint64_t block, Slot& slot);
  bool NextBlockReady(std::unique_lock<std::mutex>& lock);
  void Finish(const Slot& slot);

  const lorvant::UniqueFd& file_;
  const uint64_t size_;
  const uint64_t blocks_;
  const bool dropCache_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Slot> slots_;  // block b lives in slot b % window while it is in flight
  std::vector<std::unique_ptr<BlockCompressor>> compressors_;  // one per thread
  std::vector<std::thread> threads_;
  uint64_t nextToCompress_ = 0;  // the next block a thread takes
  uint64_t nextToRead_ = 0;      // the block Read hands out now
  std::size_t readOffset_ = 0;   // how much of it was handed out
  bool stopping_ = false;
  int error_ = 0;
  BlockFault checkFailure_;
  DeflateTotals totals_;
};

}  // namespace lorzip
