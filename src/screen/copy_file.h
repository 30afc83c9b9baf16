// A byte-for-byte copy in 32,767-byte chunks under the "Status" gauge. It traps its own
// errors: result is 0 when the copy completed (data flushed to disk), -1 when Source does not
// exist or anything failed; Dest keeps what was written and is never truncated first.
#pragma once

#include <cstdint>
#include <string_view>

#include "system/context.h"

namespace lorvant {

// The 16-bit gauge values for a source of length bytes with copied bytes done and the
// remaining count last computed. Up to 67,106,816 bytes the fixed table of divisors holds;
// beyond it the divisor keeps doubling, so that files of many gigabytes stay in range.
struct GaugeValues {
  int16_t done = 0;
  int16_t total = 0;
  bool operator==(const GaugeValues&) const = default;
};
GaugeValues GaugeScale(int64_t length, int64_t copied, int64_t remaining);

void CopyFile(ProgramContext& ctx, std::string_view source, std::string_view dest, int16_t& result);

}  // namespace lorvant
