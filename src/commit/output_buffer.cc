#include "commit/output_buffer.h"

#include <algorithm>

#include "errors/error_handler.h"

namespace lorvant {
namespace {

// The bytes from offset to the next multiple of the block.
std::size_t BlockRoom(int64_t offset) {
  return OutputBuffer::kBlock -
         static_cast<std::size_t>(offset % static_cast<int64_t>(OutputBuffer::kBlock));
}

}  // namespace

OutputBuffer::OutputBuffer(ProgramContext& ctx, File& file)
    : ctx_(ctx), file_(file), buffer_(new char[kBlock]) {
  start_ = offset_ = Guarded(ctx_, [&] { return file_.Position(); });
  limit_ = BlockRoom(offset_);
}

void OutputBuffer::Flush() {
  if (used_ == 0) return;
  Guarded(ctx_, [&] {
    file_.Seek(offset_);
    file_.Write(std::string_view(buffer_.get(), used_));
  });
  offset_ += static_cast<int64_t>(used_);
  used_ = 0;
  limit_ = BlockRoom(offset_);
}

void OutputBuffer::AppendAcross(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t n = std::min(bytes.size(), limit_ - used_);
    std::memcpy(buffer_.get() + used_, bytes.data(), n);
    used_ += n;
    bytes.remove_prefix(n);
    if (used_ == limit_) Flush();
  }
}

void OutputBuffer::TruncateTo(int64_t size) {
  if (size >= written()) {
    used_ = std::min(used_, static_cast<std::size_t>(size - written()));
    return;
  }
  used_ = 0;
  Guarded(ctx_, [&] { file_.Truncate(start_ + size); });
  offset_ = start_ + size;
  limit_ = BlockRoom(offset_);
}

}  // namespace lorvant
