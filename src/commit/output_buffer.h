// The side file of a purge seen from the scan: entries are collected in memory and written
// to the file in blocks of 1 MiB, so that a log of millions of lines costs a few hundred
// writes, not millions (less of the kernel's time than blocks of 64 KiB). A block is written
// whole, from one multiple of 1 MiB of the file to the next, and an entry that does not fit
// goes on in the next block: the kernel then takes whole pages of the file's cache in each
// write (writes that begin and end inside a page cost it half as much again). Every write is
// checked; a failure (a full disk) goes to the error handler. A write retried after
// "Permission denied" starts again at the same offset, so nothing is written twice.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "purge/program_context.h"
#include "system/file.h"

namespace lorvant {

class OutputBuffer {
 public:
  static constexpr std::size_t kBlock = 1024 * 1024;

  // Writes to file from its current position on.
  OutputBuffer(ProgramContext& ctx, File& file);
  // Whatever was not flushed is dropped: the program is then ending on an error, and the
  // side files of an unfinished purge are not used.
  ~OutputBuffer() = default;
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  void Append(std::string_view bytes) {
    if (bytes.size() > limit_ - used_) return AppendAcross(bytes);
    std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
  }
  // The line followed by CR LF.
  void AppendLine(std::string_view line) {
    if (line.size() + 2 > limit_ - used_) {
      AppendAcross(line);
      AppendAcross("\r\n");
      return;
    }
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
  // Appends bytes that fill the block: the block goes out, and the rest of them into the
  // next one.
  void AppendAcross(std::string_view bytes);

  ProgramContext& ctx_;
  File& file_;
  std::unique_ptr<char[]> buffer_;
  std::size_t limit_ = kBlock;  // the block's bytes: from offset_ to the next multiple
  std::size_t used_ = 0;
  int64_t start_ = 0;
  int64_t offset_ = 0;  // file offset of the next flush
};

}  // namespace lorvant
