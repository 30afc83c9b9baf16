#include "commit/gauged_copy.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <string>

#include "errors/quiet_file_ops.h"
#include "screen/panel_handles.h"
#include "screen/screen.h"
#include "screen/status.h"
#include "system/dos_path.h"
#include "system/file.h"
#include "system/interrupt.h"
#include "system/program_error.h"

namespace lorvant {
namespace {

constexpr std::size_t kChunkSize = 32767;
// What one copy inside the host moves at most: the chunks of the gauge are the program's
// own, and the bytes go ahead of them in far fewer and larger copies (on a file system that
// shares blocks between files, copy_file_range shares them instead of copying: a reflink).
constexpr std::size_t kKernelChunk = 8 * 1024 * 1024;
constexpr int16_t kGaugeCells = 49;
constexpr int64_t kGaugeLimit = 32768;  // the 16-bit values must stay below it

struct Band {
  int64_t upTo;
  int64_t divisor;
};
// The divisor of 6 for 64,001 to 128,000 bytes (not 4) is the gauge the program has always
// shown.
constexpr Band kBands[] = {{32000, 1},     {64000, 2},      {128000, 6},     {256000, 8},
                           {521000, 16},   {1042000, 32},   {2084000, 64},   {4168000, 128},
                           {8336000, 256}, {16672000, 512}, {33344000, 1024}};

int64_t GaugeDivisor(int64_t length) {
  for (const Band& band : kBands) {
    if (length <= band.upTo) return band.divisor;
  }
  int64_t divisor = 2048;
  while (length / divisor >= kGaugeLimit) divisor *= 2;
  return divisor;
}

int16_t To16Bit(int64_t value, int64_t lowest) {
  return static_cast<int16_t>(std::clamp<int64_t>(value, lowest, kGaugeLimit - 1));
}

// One copy in progress: both files, the bytes copied and the Remaining that the gauge reads.
// The gauge steps once per chunk of 32,767 bytes, as it always has; inside the host the
// bytes are copied ahead of the chunks, up to kKernelChunk at a time.
class Copy {
 public:
  Copy(ProgramContext& ctx, std::string_view source, std::string_view dest)
      : ctx_(ctx), source_(source), dest_(dest) {}

  void Run();

 private:
  void ProgressStep();
  void CopyChunk(std::size_t n);
  // Up to n bytes from Source's position to Dest's, both moved on; 0 at Source's end.
  std::size_t CopyInKernel(std::size_t n);
  std::size_t CopyThroughBuffer(std::size_t n);

  ProgramContext& ctx_;
  std::string_view source_, dest_;
  File from_, to_;
  std::string buffer_;
  bool inKernel_ = true;  // until the host cannot copy between these two files itself
  int64_t copied_ = 0;    // the bytes of the chunks done
  int64_t ahead_ = 0;     // the bytes already in Dest: copied_ or more, copied inside the host
  int64_t remaining_ = 0;
};

void Copy::Run() {
  from_ = File::Open(ctx_.files, ResolveDosPath(ctx_, source_), OpenKind::kInput, Access::kRead);
  // Dest is created when missing and written over from its start, never truncated.
  to_ = File::Open(ctx_.files, ResolveDosPath(ctx_, dest_), OpenKind::kBinary, Access::kWrite);
  ProgressPanelOpen(ctx_);
  ctx_.screen->Show();
  buffer_.resize(kChunkSize);
  int64_t size = from_.Length();
  for (int64_t pass = 0; pass < size; ++pass) {
    // An interruption is no failure of the copy: it is not caught below, and Dest goes with
    // the replacement that made it.
    InterruptPoint(ctx_);
    ProgressStep();
    remaining_ = from_.Length() - copied_;
    if (remaining_ >= static_cast<int64_t>(kChunkSize)) {
      CopyChunk(kChunkSize);
    } else {
      ProgressStep();
      // A source that shrank under the copy would leave Dest short: never call that done.
      if (remaining_ <= 0) {
        throw ProgramError(kInputPastEnd, "read", from_.path(), "the file shrank during the copy");
      }
      CopyChunk(static_cast<std::size_t>(remaining_));
    }
    if (copied_ >= size) {
      ProgressStep();
      break;
    }
  }
  InterruptPoint(ctx_);
  // A copy that reports success is on the disk.
  to_.Sync();
  to_.Close();
}

void Copy::CopyChunk(std::size_t n) {
  const int64_t end = copied_ + static_cast<int64_t>(n);
  while (ahead_ < end) {
    // Inside the host a chunk's bytes go with the next ones, as far as Source then reaches.
    const std::size_t want =
        inKernel_ ? static_cast<std::size_t>(std::max<int64_t>(
                        end - ahead_, std::min<int64_t>(kKernelChunk, from_.Length() - ahead_)))
                  : static_cast<std::size_t>(end - ahead_);
    const std::size_t got = inKernel_ ? CopyInKernel(want) : CopyThroughBuffer(want);
    if (got == 0) {
      throw ProgramError(kInputPastEnd, "read", from_.path(), "the file shrank during the copy");
    }
    ahead_ += static_cast<int64_t>(got);
  }
  copied_ = end;
}

// The bytes go from file to file inside the host (copy_file_range), never through a buffer
// of ours: at the speed of cp. Where the host cannot do it for these two files (another file
// system on an older kernel, a device, a file system without support) the copy goes on
// through the buffer.
std::size_t Copy::CopyInKernel(std::size_t n) {
  for (;;) {
    std::size_t got = 0;
    const int err = to_.disk().CopyRange(from_.fd(), to_.fd(), n, &got);
    if (err == 0) return got;
    if (err == EINTR) continue;
    if (err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == EBADF ||
        err == ETXTBSY) {
      inKernel_ = false;
      return CopyThroughBuffer(n);
    }
    ThrowErrno(err, "write", to_.path());
  }
}

std::size_t Copy::CopyThroughBuffer(std::size_t n) {
  const std::size_t got = from_.Read(buffer_.data(), std::min(n, buffer_.size()));
  to_.Write(std::string_view(buffer_.data(), got));
  return got;
}

void Copy::ProgressStep() {
  GaugeValues gauge = ScaleForGauge(from_.Length(), copied_, remaining_);
  ProgressUpdate(ctx_, gauge.done, gauge.total, kGaugeCells);
  Panels& panels = ctx_.screen->panels;
  panels.PanelColor(kLightRed, kBlack);
  panels.PanelLocate(1, 1);
  const std::optional<CopyCaption>& caption = ctx_.screen->copyCaption;
  const int width = panels.PanelWidth(kProgressPanel);
  const std::string line =
      caption ? CopyLine(caption->source, caption->dest, width) : CopyLine(source_, dest_, width);
  panels.PanelPrint(-1, CenterIn(line, width));
  ctx_.screen->Show();
}

}  // namespace

std::string CopyLine(std::string_view source, std::string_view dest, int width) {
  constexpr std::string_view kCopying = "Copying: ", kTo = " To: ";
  const std::size_t fixed = kCopying.size() + kTo.size();
  const std::size_t room = width > static_cast<int>(fixed) ? width - fixed : 0;
  std::size_t sourceRoom = source.size(), destRoom = dest.size();
  if (sourceRoom + destRoom > room) {
    // A short name keeps all of it and leaves the rest to the other.
    const std::size_t half = room / 2;
    if (sourceRoom <= half) {
      destRoom = room - sourceRoom;
    } else if (destRoom <= room - half) {
      sourceRoom = room - destRoom;
    } else {
      sourceRoom = half;
      destRoom = room - half;
    }
  }
  return std::string(kCopying) + MiddleEllipsis(source, sourceRoom) + std::string(kTo) +
         MiddleEllipsis(dest, destRoom);
}

GaugeValues ScaleForGauge(int64_t length, int64_t copied, int64_t remaining) {
  int64_t divisor = GaugeDivisor(length);
  // In the band halved by 2 the last four bytes or fewer show as Done = 1.
  bool lastBytes = divisor == 2 && remaining <= 4;
  int64_t done = lastBytes ? 1 : copied / divisor;
  return GaugeValues{To16Bit(done, 0), To16Bit(length / divisor, 1)};
}

void CopyFile(ProgramContext& ctx, std::string_view source, std::string_view dest,
              int16_t& result) {
  std::optional<ProgramError> failure;
  CopyFile(ctx, source, dest, result, failure);
}

void CopyFile(ProgramContext& ctx, std::string_view source, std::string_view dest, int16_t& result,
              std::optional<ProgramError>& failure) {
  failure.reset();
  result = -1;
  if (FileExists(ctx, source) == 0) {
    failure = ProgramError(kFileNotFound, "open", std::string(source), "No such file");
    return;
  }
  try {
    Copy(ctx, source, dest).Run();
    result = 0;
  } catch (const ProgramError& error) {
    // Every failure of the copy is reported through result and failure alone; Dest keeps
    // what was written. The files are closed by now.
    failure = error;
  } catch (const std::exception& error) {
    failure = ProgramError(kOutOfMemory, "copy", std::string(dest), error.what());
  }
  StatusLineClear(ctx);
  ctx.screen->panels.PanelClose(kProgressPanel);
}

}  // namespace lorvant
