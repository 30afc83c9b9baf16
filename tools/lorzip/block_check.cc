#include "block_check.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "disk.h"
#include "parallel_deflate.h"

namespace lorzip {
namespace {

// One block's deflate data, waiting for a thread or being checked.
struct Slot {
  std::vector<unsigned char> deflated;
  uint64_t block = 0;
  bool busy = false;
};

// A raw inflate stream kept for the life of a thread and reset for each block.
struct Inflater {
  z_stream strm{};
  bool ready = false;
  std::vector<unsigned char> input, output;
  Inflater() { ready = inflateInit2(&strm, -15) == Z_OK; }
  ~Inflater() {
    if (ready) inflateEnd(&strm);
  }
};

std::string BlockText(uint64_t block) { return "block " + std::to_string(block + 1); }

class BlockChecker {
 public:
  BlockChecker(const std::vector<uint64_t>& blockEnds, int sourceFd, uint64_t size,
               unsigned threads)
      : ends_(blockEnds), fd_(sourceFd), size_(size), crcs_(blockEnds.size()) {
    threads = static_cast<unsigned>(std::clamp<uint64_t>(threads, 1, ends_.size()));
    slots_.resize(threads == 1 ? 1 : 2 * threads);
    if (threads == 1) {
      inflaters_.push_back(std::make_unique<Inflater>());
      return;
    }
    // Every inflater exists before the first thread starts: a thread reads inflaters_, which
    // must not grow (and move) under it.
    for (unsigned i = 0; i < threads; ++i) inflaters_.push_back(std::make_unique<Inflater>());
    for (unsigned i = 0; i < threads; ++i) {
      try {
        threads_.emplace_back(&BlockChecker::Work, this, i);
      } catch (const std::system_error&) {
        break;  // no more threads to be had: fewer do the same work (none: Hand does it)
      }
    }
  }
  ~BlockChecker() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  BlockCheckResult Run(const StreamReader& stream) {
    for (uint64_t block = 0; block < ends_.size() && Failure().empty(); ++block) {
      Slot& slot = FreeSlot(block);
      if (!Failure().empty()) break;
      uint64_t begin = block == 0 ? 0 : ends_[block - 1];
      if (ends_[block] < begin) {
        Fail(BlockText(block) + " ends before it begins");
        break;
      }
      slot.deflated.resize(static_cast<std::size_t>(ends_[block] - begin));
      if (!ReadStream(stream, slot.deflated)) break;
      Hand(slot, block);
    }
    char extra;
    if (Failure().empty() && stream(&extra, 1) != 0) Fail("the entry holds more than was written");
    WaitUntilIdle();
    // Only the first size bytes were stored: a file that grew meanwhile is not all there.
    struct stat st;
    if (Failure().empty() &&
        (StatOpen(fd_, &st) != 0 || static_cast<uint64_t>(st.st_size) != size_)) {
      Fail("the file changed its size while it was stored");
    }
    BlockCheckResult result;
    result.why = Failure();
    result.ok = result.why.empty();
    for (uint64_t block = 0; block < crcs_.size(); ++block) {
      uint64_t length = std::min<uint64_t>(kBlockSize, size_ - block * kBlockSize);
      result.crc = static_cast<uint32_t>(
          crc32_combine(result.crc, crcs_[block], static_cast<z_off_t>(length)));
    }
    return result;
  }

 private:
  std::string Failure() {
    std::lock_guard<std::mutex> lock(mutex_);
    return failure_;
  }
  void Fail(const std::string& why) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failure_.empty()) failure_ = why;
    changed_.notify_all();
  }

  Slot& FreeSlot(uint64_t block) {
    Slot& slot = slots_[block % slots_.size()];
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return !slot.busy || !failure_.empty(); });
    return slot;
  }

  bool ReadStream(const StreamReader& stream, std::vector<unsigned char>& into) {
    std::size_t done = 0;
    while (done < into.size()) {
      int64_t got = stream(reinterpret_cast<char*>(into.data()) + done, into.size() - done);
      if (got < 0) {
        Fail("cannot read the entry");
        return false;
      }
      if (got == 0) {
        Fail("the entry holds less than was written");
        return false;
      }
      done += static_cast<std::size_t>(got);
    }
    return true;
  }

  // Gives the slot to a thread, or checks it here when there are none.
  void Hand(Slot& slot, uint64_t block) {
    slot.block = block;
    if (threads_.empty()) {
      std::string why = CheckBlock(*inflaters_[0], slot);
      if (!why.empty()) Fail(why);
      return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    slot.busy = true;
    queue_.push_back(&slot);
    changed_.notify_all();
  }

  void WaitUntilIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] {
      return std::none_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.busy; });
    });
  }

  void Work(std::size_t worker) {
    Inflater& inflater = *inflaters_[worker];
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      Slot* slot = queue_.front();
      queue_.pop_front();
      bool skip = !failure_.empty();
      lock.unlock();
      std::string why = skip ? "" : CheckBlock(inflater, *slot);
      lock.lock();
      if (!why.empty() && failure_.empty()) failure_ = why;
      slot->busy = false;
      changed_.notify_all();
    }
  }

  // Inflates one block's data on its own and compares it with the file; "" when it matches.
  std::string CheckBlock(Inflater& z, const Slot& slot) {
    if (!z.ready) return "out of memory";
    uint64_t block = slot.block;
    uint64_t offset = block * kBlockSize;
    if (offset > size_ || (offset == size_ && size_ > 0)) return BlockText(block) + " is extra";
    std::size_t length = static_cast<std::size_t>(std::min<uint64_t>(kBlockSize, size_ - offset));
    std::size_t dictionary = static_cast<std::size_t>(std::min<uint64_t>(kDictionarySize, offset));
    z.input.resize(dictionary + length);
    if (int err = ReadExactly(fd_, z.input.data(), z.input.size(), offset - dictionary)) {
      return std::string("cannot read the file: ") + std::strerror(err);
    }
    z_stream& strm = z.strm;
    if (inflateReset(&strm) != Z_OK) return "out of memory";
    if (dictionary > 0 &&
        inflateSetDictionary(&strm, z.input.data(), static_cast<uInt>(dictionary)) != Z_OK) {
      return "out of memory";
    }
    z.output.resize(length + 1);  // room for one byte too many, to see it
    strm.next_in = const_cast<unsigned char*>(slot.deflated.data());
    strm.avail_in = static_cast<uInt>(slot.deflated.size());
    strm.next_out = z.output.data();
    strm.avail_out = static_cast<uInt>(z.output.size());
    int status;
    do {
      status = inflate(&strm, Z_SYNC_FLUSH);
    } while (status == Z_OK && strm.avail_in > 0 && strm.avail_out > 0);
    std::size_t produced = z.output.size() - strm.avail_out;
    bool last = block + 1 == ends_.size();
    // Not last: just past a block's end, on a byte boundary, and not in the final block.
    bool boundary =
        last ? status == Z_STREAM_END : status == Z_OK && (strm.data_type & (128 | 64 | 7)) == 128;
    if (!boundary || strm.avail_in != 0) {
      return BlockText(block) + " does not end where it should";
    }
    // memcmp is not given the null pointer of an empty file, even for no bytes.
    if (produced != length ||
        (length != 0 && std::memcmp(z.output.data(), z.input.data() + dictionary, length) != 0)) {
      return "the stored bytes of " + BlockText(block) + " differ from the file";
    }
    crcs_[block] =
        static_cast<uint32_t>(crc32(0, z.input.data() + dictionary, static_cast<uInt>(length)));
    return "";
  }

  const std::vector<uint64_t>& ends_;
  const int fd_;
  const uint64_t size_;
  std::vector<uint32_t> crcs_;
  std::vector<Slot> slots_;
  std::vector<std::unique_ptr<Inflater>> inflaters_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Slot*> queue_;
  bool stopping_ = false;
  std::string failure_;
};

}  // namespace

BlockCheckResult CheckDeflatedBlocks(const StreamReader& stream,
                                     const std::vector<uint64_t>& blockEnds, int sourceFd,
                                     uint64_t size, unsigned threads) {
  uint64_t expected = BlockCount(size);
  if (blockEnds.size() != expected) {
    BlockCheckResult result;
    result.why = "the entry was not written in blocks of this file";
    return result;
  }
  BlockChecker checker(blockEnds, sourceFd, size, threads);
  return checker.Run(stream);
}

}  // namespace lorzip
