/*
 * Holds appended bytes until a flush writes them at offset_, so size() counts flushed and buffered
 * bytes alike, from start_.
 */
#include "purge/output_buffer.h"

#include <algorithm>

#include "errors/error_handler.h"

namespace lorvant {

OutputBuffer::OutputBuffer(ProgramContext& ctx, File& file)
    : ctx_(ctx), file_(file), buffer_(new char[kBlock]) {
  start_ = offset_ = Guarded(ctx_, [&] { return file_.Position(); });
}

void OutputBuffer::Flush() {
  if (used_ == 0) return;
  Guarded(ctx_, [&] {
    file_.Seek(offset_);
    file_.Write(std::string_view(buffer_.get(), used_));
  });
  offset_ += static_cast<int64_t>(used_);
  used_ = 0;
}

void OutputBuffer::MakeRoom(std::size_t bytes) {
  Flush();
  if (bytes > capacity_) {
    capacity_ = bytes;
    buffer_.reset(new char[capacity_]);
  }
}

void OutputBuffer::TruncateTo(int64_t size) {
  if (size >= written()) {
    // With 65536 bytes flushed and 100 buffered, size 65600 keeps 64 buffered bytes; a size beyond
    // the end changes nothing.
    used_ = std::min(used_, static_cast<std::size_t>(size - written()));
    return;
  }
  used_ = 0;
  Guarded(ctx_, [&] { file_.Truncate(start_ + size); });
  offset_ = start_ + size;
}

}  // namespace lorvant
