// The durable copy that the log's replacement makes of the kept entries (log_replace.h): a
// byte-for-byte copy in 32,767-byte chunks under the "Status" gauge, each chunk copied
// inside the host (copy_file_range) where it can, through a buffer where it cannot. It traps
// its own errors: result is 0 when the copy completed (data flushed to disk), -1 when Source
// does not exist or anything failed; Dest keeps what was written and is never truncated
// first.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "purge/program_context.h"
#include "system/program_error.h"

namespace lorvant {

// "Copying: SOURCE To: DEST" in width columns. Names too long for it are cut in their
// middle, each keeping at least its share of the room, so that both stay readable.
std::string CopyLine(std::string_view source, std::string_view dest, int width);

void CopyFile(ProgramContext& ctx, std::string_view source, std::string_view dest, int16_t& result);
// The same; a copy that fails leaves in failure what failed, with the file and the host's
// cause in words ("write C:\PCB\DOWNLOAD.TXT.lorvant-Ab12Cd: No space left on device").
void CopyFile(ProgramContext& ctx, std::string_view source, std::string_view dest, int16_t& result,
              std::optional<ProgramError>& failure);

// The gauge takes 16-bit values, so the source's current length and the bytes copied are
// divided by a divisor chosen by the length: the bands of the table up to 33,344,000 bytes,
// then 2048, doubled as often as it takes to bring Total below 32,768 (so files of many
// gigabytes keep a true gauge). In the 32,001 to 64,000 band, Done is 1 while 4 bytes or
// fewer remain to be copied. Total is at least 1.
struct GaugeValues {
  int16_t done = 0;
  int16_t total = 1;
  bool operator==(const GaugeValues&) const = default;
};
GaugeValues ScaleForGauge(int64_t length, int64_t copied, int64_t remaining);

}  // namespace lorvant
