#include "purge/output_buffer.h"

#include "errors/error_handler.h"

namespace lorvant {

OutputBuffer::OutputBuffer(ProgramContext& ctx, File& file) : ctx_(ctx), file_(file) {
  start_ = offset_ = Guarded(ctx_, [&] { return file_.Position(); });
  pending_.reserve(kBlock);
}

void OutputBuffer::Flush() {
  if (pending_.empty()) return;
  Guarded(ctx_, [&] {
    file_.Seek(offset_);
    file_.Write(pending_);
  });
  offset_ += static_cast<int64_t>(pending_.size());
  pending_.clear();
}

void OutputBuffer::TruncateTo(int64_t size) {
  if (size >= written()) {
    pending_.resize(static_cast<std::size_t>(size - written()));
    return;
  }
  pending_.clear();
  Guarded(ctx_, [&] { file_.Truncate(start_ + size); });
  offset_ = start_ + size;
}

}  // namespace lorvant
