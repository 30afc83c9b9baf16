// Reads one of the board's logs as a stream of text lines or of fixed records, in large
// blocks, while the board may still be appending to it. The end of the log is where a read
// finds nothing more: the size has stopped changing. A last line without its terminator or
// a short last record is handed out only when the log has stayed as it is for two timer
// ticks (on ctx.clock), so a line the board is half-way through writing is not cut in two.
// In a log of lines (kLogLines) such a last line is still one the board may be writing (a
// DOS node's writes reach the host in flushes that often end inside a line) while another
// process holds the log open: it is handed out as it stands, flagged by lineOpen(), for the
// scan to carry as a line in progress. When nobody holds the log, the line is finished as it
// is (a hand-edited file, an old board): handed out as it stands too, flagged by
// lineUnended(), for the scan to judge.
// A log that goes on growing without a pause for about 60 seconds once the reader has caught
// up with it ends where the reader is, at the end of a whole line or record: no writer can
// keep a scan from ending, and what follows is the caller's to carry over unjudged.
// The log is never locked and never written.
//
// Views handed out point into the reader's buffer and stay valid until the next call.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "purge/program_context.h"
#include "system/byte_mask.h"
#include "system/file.h"

namespace lorvant {

// Told by a reader before its buffer changes (more of the log is read into it, the bytes not
// handed out yet moved to its front): the views it handed out end there.
class BufferWatch {
 public:
  virtual void BeforeBufferChanges() = 0;

 protected:
  ~BufferWatch() = default;
};

class LogReader {
 public:
  enum class Mode {
    kText,  // lines end with LF or CR LF; a Ctrl-Z (0x1A) ends the text (PCBoard.dat)
    // Lines as kText, of a log that the board goes on appending to after a Ctrl-Z that DOS or
    // an editor left at its end: a Ctrl-Z is an end mark, not data. It ends the line it cuts
    // short, is passed over where it stands at the start of a line, and the lines after it
    // are read like the others.
    kLogLines,
    kRecords,  // fixed records, byte for byte
  };

  // Reads file from offset 0. Read errors go to the error handler.
  LogReader(ProgramContext& ctx, File& file, Mode mode);

  // The next line without its terminator; false at the end of the text.
  bool NextLine(std::string_view& line) {
    // The usual line, here in the buffer up to its LF, with no end mark before it.
    if (!lineOpen_) {
      const char* start = buffer_.data() + begin_;
      const char* from = start + scanned_;
      const std::size_t left = end_ - begin_ - scanned_;
      const void* lf = nullptr;
      // A line of up to 64 bytes (most are) from one mask of the line feeds there, while the
      // buffer holds 64 bytes more; longer ones, and the buffer's end, by memchr.
      if (kHasByteMask && left >= 64) {
        const uint64_t lineFeeds = ByteMask64(from, '\n');
        lf = lineFeeds != 0 ? from + std::countr_zero(lineFeeds)
                            : std::memchr(from + 64, '\n', left - 64);
      } else {
        lf = std::memchr(from, '\n', left);
      }
      if (lf != nullptr) {
        std::size_t length = static_cast<std::size_t>(static_cast<const char*>(lf) - start);
        if (mode_ != Mode::kLogLines || markAt_ - begin_ >= length) {
          begin_ += length + 1;
          scanned_ = 0;
          if (length > 0 && start[length - 1] == '\r') --length;
          line = std::string_view(start, length);
          return true;
        }
      }
    }
    return NextLineAnyway(line);
  }
  // kLogLines: true when the line NextLine handed out last has no line end, since the log
  // ends in it. Its bytes are then handed out exactly as they are (a CR at their end too):
  // they are the start of a line that the rest, when the node writes it, completes.
  bool lineOpen() const { return lineOpen_; }
  // kLogLines: true when the line NextLine handed out last has no line end but nobody holds
  // the log open: a line like the others, whose bytes are handed out exactly as they are (a
  // CR at their end too), so that a kept one stays as it was. Nothing comes after it.
  bool lineUnended() const { return lineUnended_; }
  // The next record: its bytes through the first CR LF within size bytes, or size bytes
  // where no CR LF ends it within them (the last one may be shorter); false at the end.
  bool NextRecord(std::size_t size, std::string_view& record) {
    // The usual record of a caller log, here in the buffer: 64 bytes whose only LF is the
    // last byte, after a CR (an LF as the first byte ends no CR LF).
    if (kHasByteMask && size == kCallerRecord && end_ - begin_ >= kCallerRecord) {
      const char* start = buffer_.data() + begin_;
      if ((ByteMask64(start, '\n') & ~uint64_t{1}) == uint64_t{1} << 63 && start[62] == '\r') {
        record = std::string_view(start, kCallerRecord);
        begin_ += kCallerRecord;
        return true;
      }
    }
    return NextRecordAnyway(size, record);
  }

  // Bytes of the log handed out so far, terminators (and the Ctrl-Z end marks of kLogLines)
  // included. In kText a Ctrl-Z stops the count at the Ctrl-Z: it and whatever follows it
  // are not part of the text.
  int64_t consumed() const { return base_ + static_cast<int64_t>(begin_); }
  // The CRC-32 of those consumed() bytes, as they were read: what a later run compares with
  // the log's first bytes to tell whether this log was replaced.
  uint32_t consumedCrc() const;
  bool sawCtrlZ() const { return ctrlZ_; }
  // watch (not owned; nullptr for none) is told before the buffer changes.
  void Watch(BufferWatch* watch) { watch_ = watch; }

 private:
  static constexpr std::size_t kCallerRecord = 64;

  // NextLine, for every line: the end marks, the end of the buffer and the end of the log.
  bool NextLineAnyway(std::string_view& line);
  // NextRecord, for every record.
  bool NextRecordAnyway(std::size_t size, std::string_view& record);
  // Reads more of the log behind what the buffer holds; false when there is nothing more.
  bool Fill();
  // The length of the next record when the buffer holds all of it, else 0.
  std::size_t WholeRecordLength(std::size_t size) const;
  // Fill, tried again while the log stays as it is for a moment; false when it did.
  bool FillAfterSettling();
  // markAt_ for the bytes from begin_ on.
  void FindNextMark();
  // True once the log has grown on for kMaxGrowthTicks since the reader first caught up.
  bool GrowthBoundReached() const;

  ProgramContext& ctx_;
  File& file_;
  Mode mode_;
  std::vector<char> buffer_;
  int64_t base_ = 0;         // log offset of buffer_[0]
  std::size_t begin_ = 0;    // first byte not yet handed out
  std::size_t end_ = 0;      // end of the bytes read
  std::size_t scanned_ = 0;  // bytes after begin_ known to hold no LF
  bool ctrlZ_ = false;
  bool lineOpen_ = false;
  bool lineUnended_ = false;
  bool caughtUp_ = false;    // a read has found the end of the log
  uint32_t caughtUpAt_ = 0;  // the tick when it first did
  std::size_t markAt_ = 0;   // kLogLines: the first Ctrl-Z from begin_ on, or end_ if none
  BufferWatch* watch_ = nullptr;
  uint32_t crc_ = 0;    // CRC-32 of the log's bytes before crcEnd_
  int64_t crcEnd_ = 0;  // between base_ and consumed()
};

}  // namespace lorvant
