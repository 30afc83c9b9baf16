#include "parallel_deflate.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace lorzip {

// One block in flight: its input (the dictionary, then the block), its deflate data, and
// whether a thread has finished it.
struct ParallelDeflate::Slot {
  std::vector<unsigned char> input;
  std::vector<unsigned char> output;
  std::size_t length = 0;  // bytes of the file in the block
  uint32_t crc = 0;
  bool done = false;
};

// A deflate stream kept for the life of a thread and reset for each block, so that its
// buffers are allocated once.
struct ParallelDeflate::Compressor {
  z_stream strm{};
  bool ready = false;
  explicit Compressor(int level) {
    ready = deflateInit2(&strm, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  ~Compressor() {
    if (ready) deflateEnd(&strm);
  }
};

ParallelDeflate::ParallelDeflate(int fd, uint64_t size, int level, unsigned threads)
    : fd_(fd), size_(size), blocks_(BlockCount(size)) {
  threads = static_cast<unsigned>(std::clamp<uint64_t>(threads, 1, blocks_));
  // Two blocks per thread: one being compressed, one done and waiting for the reader.
  slots_ = std::vector<Slot>(threads == 1 ? 1 : 2 * threads);
  for (unsigned i = 0; i < threads; ++i)
    compressors_.push_back(std::make_unique<Compressor>(level));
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
  Compressor& z = *compressors_[worker];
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
      error_ = err;
    } else {
      slot.done = true;
    }
    changed_.notify_all();
  }
}

int ParallelDeflate::Compress(Compressor& z, uint64_t block, Slot& slot) {
  if (!z.ready) return ENOMEM;
  uint64_t offset = block * kBlockSize;
  std::size_t length = static_cast<std::size_t>(std::min<uint64_t>(kBlockSize, size_ - offset));
  std::size_t dictionary = static_cast<std::size_t>(std::min<uint64_t>(kDictionarySize, offset));
  slot.input.resize(dictionary + length);
  if (int err = ReadExactly(fd_, slot.input.data(), slot.input.size(), offset - dictionary)) {
    return err;
  }
  z_stream& strm = z.strm;
  if (deflateReset(&strm) != Z_OK) return ENOMEM;
  if (dictionary > 0 &&
      deflateSetDictionary(&strm, slot.input.data(), static_cast<uInt>(dictionary)) != Z_OK) {
    return ENOMEM;
  }
  bool last = block + 1 == blocks_;
  int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
  strm.next_in = slot.input.data() + dictionary;
  strm.avail_in = static_cast<uInt>(length);
  slot.output.resize(deflateBound(&strm, static_cast<uLong>(length)) + 16);
  std::size_t produced = 0;
  for (;;) {
    strm.next_out = slot.output.data() + produced;
    strm.avail_out = static_cast<uInt>(slot.output.size() - produced);
    int status = deflate(&strm, flush);
    produced = slot.output.size() - strm.avail_out;
    if (status == Z_STREAM_ERROR) return ENOMEM;
    bool complete = last ? status == Z_STREAM_END : strm.avail_in == 0 && strm.avail_out > 0;
    if (complete) break;
    if (strm.avail_out == 0) slot.output.resize(slot.output.size() * 2);
  }
  slot.output.resize(produced);
  slot.length = length;
  slot.crc =
      static_cast<uint32_t>(crc32(0, slot.input.data() + dictionary, static_cast<uInt>(length)));
  return 0;
}

// Waits until the block that Read hands out now is compressed (compressing it here when
// there are no threads); false on a failure.
bool ParallelDeflate::NextBlockReady(std::unique_lock<std::mutex>& lock) {
  Slot& slot = slots_[nextToRead_ % slots_.size()];
  if (threads_.empty() && !slot.done && error_ == 0) {
    error_ = Compress(*compressors_[0], nextToRead_, slot);
    slot.done = error_ == 0;
  }
  changed_.wait(lock, [&] { return error_ != 0 || slot.done; });
  return error_ == 0;
}

void ParallelDeflate::Finish(const Slot& slot) {
  totals_.crc = static_cast<uint32_t>(
      crc32_combine(totals_.crc, slot.crc, static_cast<z_off_t>(slot.length)));
  totals_.size += slot.length;
  totals_.blockEnds.push_back(totals_.compressedSize);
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
