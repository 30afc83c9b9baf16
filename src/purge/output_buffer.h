// The side file of a purge seen from the scan: entries are collected in memory and written
// to the file in blocks of 64 KiB, so that a log of millions of lines costs a few hundred
// writes, not millions. Every write is checked; a failure (a full disk) goes to the error
// handler. A write retried after "Permission denied" starts again at the same offset, so
// nothing is written twice.
#pragma once

#include <cstdint>
#include <string>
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
    if (pending_.size() + bytes.size() > kBlock) Flush();
    pending_.append(bytes);
  }
  // The line followed by CR LF.
  void AppendLine(std::string_view line) {
    if (pending_.size() + line.size() + 2 > kBlock) Flush();
    pending_.append(line).append("\r\n", 2);
  }
  // Writes what is collected.
  void Flush();
  // Takes back everything appended after the first size bytes.
  void TruncateTo(int64_t size);

  int64_t written() const { return offset_ - start_; }  // bytes flushed to the file
  int64_t size() const { return written() + static_cast<int64_t>(pending_.size()); }

 private:
  ProgramContext& ctx_;
  File& file_;
  std::string pending_;
  int64_t start_ = 0;
  int64_t offset_ = 0;  // file offset of the next flush
};

}  // namespace lorvant
