// The side file of a purge seen from the scan: entries are collected in memory and written
// to the file in blocks of 64 KiB, so that a log of millions of lines costs a few hundred
// writes, not millions. Every write is checked; a failure (a full disk) goes to the error
// handler. A write retried after "Permission denied" starts again at the same offset, so
// nothing is written twice.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "system/context.h"
#include "system/file.h"

namespace lorvant {

class OutputBuffer {
 public:
  static constexpr std::size_t kBlock = 64 * 1024;

  // Writes to file from its current position on.
  OutputBuffer(ProgramContext& ctx, File& file);
  // Whatever was not flushed is dropped: the program is then ending on an error, and the
  // side files of an unfinished purge are not used.
  ~OutputBuffer() = default;
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  void Append(std::string_view bytes) {
    if (used_ + bytes.size() > capacity_) MakeRoom(bytes.size());
    std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
  }
  // The line followed by CR LF.
  void AppendLine(std::string_view line) {
    if (used_ + line.size() + 2 > capacity_) MakeRoom(line.size() + 2);
    char* at = buffer_.get() + used_;
    std::memcpy(at, line.data(), line.size());
    at[line.size()] = '\r';
    at[line.size() + 1] = '\n';
    used_ += line.size() + 2;
  }
  // Writes what is collected.
  void Flush();
  // Takes back everything appended after the first size bytes.
  void TruncateTo(int64_t size);

  int64_t written() const { return offset_ - start_; }  // bytes flushed to the file
  int64_t size() const { return written() + static_cast<int64_t>(used_); }

 private:
  // Flushes, and grows the buffer for an entry longer than it.
  void MakeRoom(std::size_t bytes);

  ProgramContext& ctx_;
  File& file_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = kBlock;
  std::size_t used_ = 0;
  int64_t start_ = 0;
  int64_t offset_ = 0;  // file offset of the next flush
};

}  // namespace lorvant
