#include "screen/copy_file.h"

#include <algorithm>
#include <string>

#include "errors/guarded_file_ops.h"
#include "screen/screen.h"
#include "screen/status.h"
#include "system/dos_path.h"
#include "system/file.h"
#include "system/program_error.h"

namespace lorvant {

namespace {

constexpr int64_t kChunkSize = 32767;
constexpr int kStatusHandle = 6;
constexpr int16_t kBarCells = 49;
constexpr int64_t kGaugeLimit = 32768;  // the gauge takes 16-bit values
constexpr int kPastEndOfFile = 62;

// Divisors by source length: upper bound of each band (inclusive) and its divisor.
struct Band {
  int64_t upTo;
  int64_t divisor;
};
constexpr Band kBands[] = {
    {32'000, 1},      {64'000, 2},       {128'000, 6},       {256'000, 8},
    {521'000, 16},    {1'042'000, 32},   {2'084'000, 64},    {4'168'000, 128},
    {8'336'000, 256}, {16'672'000, 512}, {33'344'000, 1024},
};

int64_t GaugeDivisor(int64_t length) {
  for (const Band& band : kBands) {
    if (length <= band.upTo) return band.divisor;
  }
  int64_t divisor = 2048;
  while (length / divisor >= kGaugeLimit) divisor *= 2;
  return divisor;
}

struct Copy {
  ProgramContext& ctx;
  std::string_view source, dest;
  File& from;
  File& to;
  int64_t copied = 0;
  int64_t remaining = 0;
};

void ProgressStep(Copy& copy) {
  const GaugeValues gauge = GaugeScale(copy.from.Length(), copy.copied, copy.remaining);
  ProgressUpdate(copy.ctx, gauge.done, gauge.total, kBarCells);
  Panels& panels = copy.ctx.screen->panels;
  panels.PanelColor(12, 0);
  panels.PanelLocate(1, 1);
  const std::string line =
      "Copying: " + std::string(copy.source) + " To: " + std::string(copy.dest);
  panels.PanelPrint(-1, CenterIn(line, panels.PanelWidth(kStatusHandle)));
  copy.ctx.screen->Show();
}

// Exactly count bytes, or the source changed under the copy.
void ReadChunk(File& from, std::string& buffer, int64_t count) {
  buffer.resize(static_cast<std::size_t>(count));
  std::size_t got = 0;
  while (got < buffer.size()) {
    const std::size_t n = from.Read(buffer.data() + got, buffer.size() - got);
    if (n == 0) throw ProgramError(kPastEndOfFile, "read", from.path(), "source shrank");
    got += n;
  }
}

// One pass per chunk; the gauge is drawn before each chunk, before a last partial one and
// at the end. A source that shrank below what was copied is an error, not a short success.
void CopyChunks(Copy& copy) {
  const int64_t size = copy.from.Length();
  std::string buffer;
  for (int64_t pass = 0; pass < size; ++pass) {
    ProgressStep(copy);
    copy.remaining = copy.from.Length() - copy.copied;
    int64_t chunk = kChunkSize;
    if (copy.remaining < kChunkSize) {
      ProgressStep(copy);
      chunk = copy.remaining;
    }
    if (chunk <= 0) {
      throw ProgramError(kPastEndOfFile, "read", copy.from.path(), "source shrank");
    }
    ReadChunk(copy.from, buffer, chunk);
    copy.to.Write(buffer);
    copy.copied += chunk;
    if (copy.copied >= size) {
      ProgressStep(copy);
      return;
    }
  }
}

}  // namespace

GaugeValues GaugeScale(int64_t length, int64_t copied, int64_t remaining) {
  const int64_t divisor = GaugeDivisor(length);
  int64_t done = copied / divisor;
  if (divisor == 2 && remaining <= 4) done = 1;
  const int64_t top = kGaugeLimit - 1;
  return GaugeValues{static_cast<int16_t>(std::clamp<int64_t>(done, 0, top)),
                     static_cast<int16_t>(std::clamp<int64_t>(length / divisor, 0, top))};
}

// Dest is flushed to disk and closed, both checked, before the copy counts as done.
void CopyFile(ProgramContext& ctx, std::string_view source, std::string_view dest,
              int16_t& result) {
  if (!FileExists(ctx.env, source)) {
    result = -1;
    return;
  }
  try {
    File from = File::Open(ResolveDosPath(ctx.env, source), OpenKind::kBinary, Access::kRead);
    File to = File::Open(ResolveDosPath(ctx.env, dest), OpenKind::kBinary, Access::kWrite);
    ProgressPanelOpen(ctx);
    Copy copy{ctx, source, dest, from, to};
    CopyChunks(copy);
    to.Sync();
    to.Close();
    from.Close();
    result = 0;
  } catch (const std::exception&) {
    result = -1;
  }
  StatusLineClear(ctx);
  ctx.screen->panels.PanelClose(kStatusHandle);
}

}  // namespace lorvant
