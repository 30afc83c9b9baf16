#include "board/log_reader.h"

#include <libdeflate.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "errors/error_handler.h"
#include "system/held_open_elsewhere.h"

namespace lorvant {
namespace {

constexpr std::size_t kReadBlock = 1 << 20;
// How long the log must stay as it is before a last piece without its end counts as ended:
// a board writes a line or a record within far less than this.
constexpr uint32_t kSettleTicks = 2;
constexpr char kCtrlZ = '\x1A';
// How long the log may go on growing without a pause once the scan has caught up with it,
// before the scan ends where it is: a node writing a line every tick or two would otherwise
// keep the purge (and its lock) going for ever. About 60 seconds; the rest is carried over.
constexpr uint32_t kMaxGrowthTicks = 1092;

std::string_view WithoutCr(const char* start, std::size_t length) {
  if (length > 0 && start[length - 1] == '\r') --length;
  return {start, length};
}

// True when bytes [0, n) hold no LF: eight at a time, as the records of a caller log are
// read one after the other.
bool NoLineFeed(const char* bytes, std::size_t n) {
  constexpr uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
  constexpr uint64_t kLf = kOnes * '\n';
  uint64_t marks = 0;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, sizeof word);
    const uint64_t x = word ^ kLf;
    marks |= (x - kOnes) & ~x & kHighs;  // a high bit for every LF byte (and none without one)
  }
  for (; i < n; ++i) marks |= bytes[i] == '\n';
  return marks == 0;
}

}  // namespace

LogReader::LogReader(ProgramContext& ctx, File& file, Mode mode)
    : ctx_(ctx), file_(file), mode_(mode), buffer_(kReadBlock) {}

// The CRC-32 of zlib and ZIP, by libdeflate, which folds sixteen bytes at a time with the
// processor's carry-less multiply where it has one: it runs over every byte of the log, and
// zlib's table-driven one cost close to half as much as all the rest of a line's scan.
uint32_t LogReader::consumedCrc() const {
  const std::size_t from = static_cast<std::size_t>(crcEnd_ - base_);
  return libdeflate_crc32(crc_, buffer_.data() + from, begin_ - from);
}

bool LogReader::Fill() {
  if (ctrlZ_) return false;
  if (watch_ != nullptr) watch_->BeforeBufferChanges();
  if (begin_ > 0) {
    crc_ = consumedCrc();
    crcEnd_ = consumed();
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    base_ += static_cast<int64_t>(begin_);
    end_ -= begin_;
    if (mode_ == Mode::kLogLines) markAt_ -= begin_;
    begin_ = 0;
  }
  // A line longer than the buffer: make room rather than cut it.
  if (buffer_.size() - end_ < kReadBlock / 2) buffer_.resize(buffer_.size() * 2);
  const int64_t at = base_ + static_cast<int64_t>(end_);
  std::size_t n =
      Guarded(ctx_, [&] { return file_.ReadAt(at, buffer_.data() + end_, buffer_.size() - end_); });
  if (mode_ == Mode::kText && n > 0) {
    if (const void* z = std::memchr(buffer_.data() + end_, kCtrlZ, n)) {
      n = static_cast<std::size_t>(static_cast<const char*>(z) - (buffer_.data() + end_));
      ctrlZ_ = true;
    }
  }
  if (mode_ == Mode::kLogLines && markAt_ == end_) {
    const void* z = std::memchr(buffer_.data() + end_, kCtrlZ, n);
    markAt_ = z ? static_cast<std::size_t>(static_cast<const char*>(z) - buffer_.data()) : end_ + n;
  }
  end_ += n;
  if (n == 0 && !caughtUp_) {
    caughtUp_ = true;
    caughtUpAt_ = ctx_.clock != nullptr ? ctx_.clock->Ticks() : 0;
  }
  return n > 0;
}

bool LogReader::GrowthBoundReached() const {
  return caughtUp_ && ctx_.clock != nullptr && ctx_.clock->Ticks() - caughtUpAt_ >= kMaxGrowthTicks;
}

void LogReader::FindNextMark() {
  const void* z = std::memchr(buffer_.data() + begin_, kCtrlZ, end_ - begin_);
  markAt_ = z ? static_cast<std::size_t>(static_cast<const char*>(z) - buffer_.data()) : end_;
}

bool LogReader::FillAfterSettling() {
  if (ctrlZ_ || ctx_.clock == nullptr) return false;
  const uint32_t start = ctx_.clock->Ticks();
  while (ctx_.clock->Ticks() - start < kSettleTicks) {
    ctx_.clock->Idle();
    if (Fill()) return true;
  }
  return false;
}

bool LogReader::NextLineAnyway(std::string_view& line) {
  // An open line is the end of what this reader hands out: the rest of it, when it comes,
  // is no line of its own.
  if (lineOpen_ || lineUnended_) return false;
  for (;;) {
    const char* start = buffer_.data() + begin_;
    const std::size_t available = end_ - begin_;
    const void* lf = std::memchr(start + scanned_, '\n', available - scanned_);
    const std::size_t lineEnd =
        lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - start) : available;
    if (mode_ == Mode::kLogLines && markAt_ - begin_ < lineEnd) {
      // An end mark before the line's end: the line, if any, ends there.
      const std::size_t length = markAt_ - begin_;
      begin_ = markAt_ + 1;
      scanned_ = 0;
      FindNextMark();
      if (length == 0) continue;
      line = WithoutCr(start, length);
      return true;
    }
    if (lf) {
      const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(lf) - start);
      line = WithoutCr(start, length);
      begin_ += length + 1;
      scanned_ = 0;
      return true;
    }
    scanned_ = available;
    if (GrowthBoundReached()) return false;
    if (Fill()) continue;
    // Fill may have moved the bytes to the front of the buffer.
    if (end_ == begin_) return false;
    if (FillAfterSettling()) continue;
    // The last line has no terminator and the log has stopped growing: a line in progress
    // while another process holds the log (a node may write its rest), else finished as it is.
    if (mode_ == Mode::kLogLines) {
      line = std::string_view(buffer_.data() + begin_, end_ - begin_);
      const struct stat st = file_.Stat();
      (HeldOpenElsewhere(st.st_dev, st.st_ino) ? lineOpen_ : lineUnended_) = true;
    } else {
      line = WithoutCr(buffer_.data() + begin_, end_ - begin_);
    }
    begin_ = end_;
    scanned_ = 0;
    return true;
  }
}

std::size_t LogReader::WholeRecordLength(std::size_t size) const {
  const char* start = buffer_.data() + begin_;
  const std::size_t available = end_ - begin_;
  // The usual record: its CR LF in its last two bytes and no LF before them, so that this is
  // its first CR LF.
  // A caller log's record of 64 bytes: its LFs in one mask (NextRecord looks at it first).
  if (kHasByteMask && size == 64 && available >= 64) {
    // An LF in the first byte ends no CR LF.
    if ((ByteMask64(start, '\n') & ~uint64_t{1}) == uint64_t{1} << 63 && start[62] == '\r') {
      return size;
    }
  }
  if (available >= size && size >= 2 && start[size - 2] == '\r' && start[size - 1] == '\n' &&
      NoLineFeed(start + 1, size - 2)) {
    return size;
  }
  const std::size_t window = std::min(size, available);
  // A record ends with the first CR LF within size bytes: a record of the wrong length (a
  // crash, a full disk) throws the records after it out of step with the fixed grid, and
  // their line ends bring them back.
  for (std::size_t from = 1; from < window;) {
    const void* lf = std::memchr(start + from, '\n', window - from);
    if (lf == nullptr) break;
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(lf) - start);
    if (start[at - 1] == '\r') return at + 1;
    from = at + 1;
  }
  return available >= size ? size : 0;
}

bool LogReader::NextRecordAnyway(std::size_t size, std::string_view& record) {
  std::size_t length = 0;
  while ((length = WholeRecordLength(size)) == 0) {
    if (GrowthBoundReached()) return false;
    if (Fill()) continue;
    if (end_ == begin_) return false;
    if (FillAfterSettling()) continue;
    // A short last record without its end, and the log has stopped growing.
    length = end_ - begin_;
    break;
  }
  record = std::string_view(buffer_.data() + begin_, length);
  begin_ += length;
  return true;
}

}  // namespace lorvant
