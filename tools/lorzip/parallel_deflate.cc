#include "lorzip/parallel_deflate.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

#include "lorzip/block_check.h"

namespace lorzip {

namespace {

// Reads exactly n bytes at offset: 0, the errno of a failed read, or EIO when the file ends
// first (it was cut short while it was being stored).
int ReadExactly(const lorvant::UniqueFd& file, unsigned char* buffer, std::size_t n,
                uint64_t offset) {
  std::size_t done = 0;
  while (done < n) {
    std::size_t got = 0;
    const int err = file.disk().ReadAt(file.get(), static_cast<int64_t>(offset + done),
                                       buffer + done, n - done, &got);
    if (err == EINTR) continue;
    if (err != 0) return err;
    if (got == 0) return EIO;
    done += got;
  }
  return 0;
}

std::size_t LibdeflateBlock(libdeflate_compressor* deflater, uint64_t, const unsigned char* in,
                            std::size_t n, unsigned char* out, std::size_t room) {
  return libdeflate_deflate_compress(deflater, in, n, out, room);
}

}  // namespace

// A deflater, an inflater for the check and the buffers of one block, kept for the life of
// a thread, so that they are allocated once.
class BlockCompressor {
 public:
  BlockCompressor(int level, BlockDeflate deflate)
      : deflater_(libdeflate_alloc_compressor(std::clamp(level, 0, 12))),
        deflate_(deflate != nullptr ? deflate : LibdeflateBlock) {}
  ~BlockCompressor() {
    if (deflater_ != nullptr) libdeflate_free_compressor(deflater_);
  }
  BlockCompressor(const BlockCompressor&) = delete;
  BlockCompressor& operator=(const BlockCompressor&) = delete;

  // Compresses block (length bytes of the file at bytes; last: the file's last block) into
  // *out, joined and checked (block_check.h); nullopt, or what went wrong.
  BlockFault Compress(uint64_t block, const unsigned char* bytes, std::size_t length, bool last,
                      std::vector<unsigned char>* out);

  std::vector<unsigned char> input;  // the block of the file

 private:
  libdeflate_compressor* deflater_;
  BlockDeflate deflate_;
  BlockInflater inflater_;
  // The deflate data while it is made: as large as the deflater may need, but left
  // uninitialised, so that only the pages it writes are ever given memory.
  std::unique_ptr<unsigned char[]> output_;
  std::size_t outputSize_ = 0;
};

BlockFault BlockCompressor::Compress(uint64_t block, const unsigned char* bytes, std::size_t length,
                                     bool last, std::vector<unsigned char>* out) {
  if (deflater_ == nullptr) return "out of memory";
  std::size_t bound = libdeflate_deflate_compress_bound(deflater_, length) + kJoinExtra;
  if (outputSize_ < bound) {
    output_.reset(new (std::nothrow) unsigned char[bound]);
    outputSize_ = output_ != nullptr ? bound : 0;
    if (output_ == nullptr) return "out of memory";
  }
  unsigned char* data = output_.get();
  std::size_t n = deflate_(deflater_, block, bytes, length, data, bound - kJoinExtra);
  if (n == 0 || n > bound - kJoinExtra) return "the deflater failed";
  StreamShape shape;
  if (BlockFault why = inflater_.CheckStream(data, n, bytes, length, &shape)) return why;
  if (!last) {
    n = JoinBlock(data, n, shape.lastHeaderBit, shape.endBit);
    if (n == 0) return "the deflater's data has no final block where it should";
    if (BlockFault why = inflater_.CheckJoined(data, n, bytes, length, shape)) return why;
  }
  out->assign(data, data + n);
  return std::nullopt;
}

// One block in flight: its deflate data, the CRCs, and whether a thread has finished it.
struct ParallelDeflate::Slot {
  std::vector<unsigned char> output;
  std::size_t length = 0;  // bytes of the file in the block
  uint32_t crc = 0;
  uint32_t streamCrc = 0;
  bool done = false;
};

ParallelDeflate::ParallelDeflate(const lorvant::UniqueFd& file, uint64_t size, int level,
                                 unsigned threads, bool dropCache, BlockDeflate deflate)
    : file_(file), size_(size), blocks_(BlockCount(size)), dropCache_(dropCache) {
  threads = static_cast<unsigned>(std::clamp<uint64_t>(threads, 1, blocks_));
  // One block being compressed on each thread, and room for half of them (at least two) to
  // finish ahead of a slower block that the reader waits for.
  slots_ = std::vector<Slot>(threads == 1 ? 1 : threads + std::max(2u, (threads + 1) / 2));
  for (unsigned i = 0; i < threads; ++i) {
    compressors_.push_back(std::make_unique<BlockCompressor>(level, deflate));
  }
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
  if (int err = ReadExactly(file_, z.input.data(), length, offset)) return err;
  const BlockFault why =
      z.Compress(block, z.input.data(), length, block + 1 == blocks_, &slot.output);
  if (why) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!checkFailure_) checkFailure_ = "block " + std::to_string(block + 1) + ": " + *why;
    return *why == "out of memory" ? ENOMEM : EIO;
  }
  // Only a hint: pages not yet on disk stay until they are.
  if (dropCache_ && length > 0) {
    (void)posix_fadvise(file_.get(), static_cast<off_t>(offset), static_cast<off_t>(length),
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
  totals_.streamCrc = static_cast<uint32_t>(
      crc32_combine(totals_.streamCrc, slot.streamCrc, static_cast<z_off_t>(slot.output.size())));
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
