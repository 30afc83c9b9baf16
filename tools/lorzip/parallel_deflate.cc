#include "parallel_deflate.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "block_check.h"

namespace lorzip {

// A deflater, an inflater for the check and the buffers of one block, kept for the life of
// a thread, so that they are allocated once.
class BlockCompressor {
 public:
  explicit BlockCompressor(int level)
      : deflater_(libdeflate_alloc_compressor(std::clamp(level, 0, 12))) {}
  ~BlockCompressor() {
    if (deflater_ != nullptr) libdeflate_free_compressor(deflater_);
  }
  BlockCompressor(const BlockCompressor&) = delete;
  BlockCompressor& operator=(const BlockCompressor&) = delete;

  libdeflate_compressor* deflater_;
  BlockInflater inflater;
  std::vector<unsigned char> input;   // the block of the file
  std::vector<unsigned char> output;  // its deflate data while it is made
};

std::unique_ptr<BlockCompressor> NewBlockCompressor(int level) {
  return std::make_unique<BlockCompressor>(level);
}

std::string CompressBlock(BlockCompressor& z, const unsigned char* bytes, std::size_t length,
                          bool last, std::vector<unsigned char>* out) {
  if (z.deflater_ == nullptr) return "out of memory";
  std::size_t bound = libdeflate_deflate_compress_bound(z.deflater_, length) + kJoinExtra;
  if (z.output.size() < bound) z.output.resize(bound);
  std::size_t n = libdeflate_deflate_compress(z.deflater_, bytes, length, z.output.data(),
                                              bound - kJoinExtra);
  uint64_t lastHeader = 0, end = 0;
  if (n == 0 || !z.inflater.FindLastBlock(z.output.data(), n, &lastHeader, &end)) {
    return "the deflater's data is not one stream";
  }
  if (!last) n = JoinBlock(z.output.data(), n, lastHeader, end);
  if (n == 0) return "the deflater's data has no final block where it should";
  std::string why = z.inflater.Check(z.output.data(), n, bytes, length, last);
  if (!why.empty()) return why;
  out->assign(z.output.begin(), z.output.begin() + static_cast<std::ptrdiff_t>(n));
  return "";
}

// One block in flight: its deflate data, the CRCs, and whether a thread has finished it.
struct ParallelDeflate::Slot {
  std::vector<unsigned char> output;
  std::size_t length = 0;  // bytes of the file in the block
  uint32_t crc = 0;
  uint32_t streamCrc = 0;
  bool done = false;
};

ParallelDeflate::ParallelDeflate(int fd, uint64_t size, int level, unsigned threads,
                                 bool dropCache)
    : fd_(fd), size_(size), blocks_(BlockCount(size)), dropCache_(dropCache) {
  threads = static_cast<unsigned>(std::clamp<uint64_t>(threads, 1, blocks_));
  // Two blocks per thread: one being compressed, one done and waiting for the reader.
  slots_ = std::vector<Slot>(threads == 1 ? 1 : 2 * threads);
  for (unsigned i = 0; i < threads; ++i) compressors_.push_back(NewBlockCompressor(level));
  if (threads > 1) {
    for (unsigned i = 0; i < threads; ++i) {
      try {
        threads_.emplace_back(&ParallelDeflate::Work, this, i);
      } catch (const std::system_error&) {
        break;  // no more threads to be had: fewer do the same work (none: Read does it)
      }
    }
  }
}

ParallelDeflate::~ParallelDeflate() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void ParallelDeflate::Work(std::size_t worker) {
  BlockCompressor& z = *compressors_[worker];
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] {
      return stopping_ || error_ != 0 || nextToCompress_ >= blocks_ ||
             nextToCompress_ < nextToRead_ + slots_.size();
    });
    if (stopping_ || error_ != 0 || nextToCompress_ >= blocks_) return;
    uint64_t block = nextToCompress_++;
    Slot& slot = slots_[block % slots_.size()];
    lock.unlock();
    int err = Compress(z, block, slot);
    lock.lock();
    if (err != 0) {
      if (error_ == 0) error_ = err;
    } else {
      slot.done = true;
    }
    changed_.notify_all();
  }
}

int ParallelDeflate::Compress(BlockCompressor& z, uint64_t block, Slot& slot) {
  uint64_t offset = block * kBlockSize;
  std::size_t length = static_cast<std::size_t>(std::min<uint64_t>(kBlockSize, size_ - offset));
  z.input.resize(std::max<std::size_t>(length, 1));
  if (int err = ReadExactly(fd_, z.input.data(), length, offset)) return err;
  std::string why = CompressBlock(z, z.input.data(), length, block + 1 == blocks_, &slot.output);
  if (!why.empty()) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (checkFailure_.empty()) checkFailure_ = "block " + std::to_string(block + 1) + ": " + why;
    return why == "out of memory" ? ENOMEM : EIO;
  }
  // Only a hint: pages not yet on disk stay until they are.
  if (dropCache_ && length > 0) {
    (void)posix_fadvise(fd_, static_cast<off_t>(offset), static_cast<off_t>(length),
                        POSIX_FADV_DONTNEED);
  }
  slot.length = length;
  slot.crc = libdeflate_crc32(0, z.input.data(), length);
  slot.streamCrc = libdeflate_crc32(0, slot.output.data(), slot.output.size());
  return 0;
}

// Waits until the block that Read hands out now is compressed (compressing it here when
// there are no threads); false on a failure.
bool ParallelDeflate::NextBlockReady(std::unique_lock<std::mutex>& lock) {
  Slot& slot = slots_[nextToRead_ % slots_.size()];
  if (threads_.empty() && !slot.done && error_ == 0) {
    lock.unlock();
    int err = Compress(*compressors_[0], nextToRead_, slot);
    lock.lock();
    error_ = err;
    slot.done = err == 0;
  }
  changed_.wait(lock, [&] { return error_ != 0 || slot.done; });
  return error_ == 0;
}

void ParallelDeflate::Finish(const Slot& slot) {
  totals_.crc = static_cast<uint32_t>(
      crc32_combine(totals_.crc, slot.crc, static_cast<z_off_t>(slot.length)));
  totals_.streamCrc = static_cast<uint32_t>(crc32_combine(
      totals_.streamCrc, slot.streamCrc, static_cast<z_off_t>(slot.output.size())));
  totals_.size += slot.length;
}

int64_t ParallelDeflate::Read(char* buffer, std::size_t n) {
  std::unique_lock<std::mutex> lock(mutex_);
  std::size_t copied = 0;
  while (copied < n && nextToRead_ < blocks_) {
    if (!NextBlockReady(lock)) return -1;
    Slot& slot = slots_[nextToRead_ % slots_.size()];
    std::size_t take = std::min(n - copied, slot.output.size() - readOffset_);
    std::memcpy(buffer + copied, slot.output.data() + readOffset_, take);
    copied += take;
    readOffset_ += take;
    totals_.compressedSize += take;
    if (readOffset_ == slot.output.size()) {
      Finish(slot);
      slot.done = false;
      ++nextToRead_;
      readOffset_ = 0;
      changed_.notify_all();
    }
  }
  return static_cast<int64_t>(copied);
}

}  // namespace lorzip
