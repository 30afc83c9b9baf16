// What a scan of a log hands to the output stage and the totals.
#pragma once

#include <cstdint>

namespace lorvant {

struct ScanTotals {
  uint64_t scanned = 0;  // entries judged (lines of Download.txt)
  uint64_t purged = 0;
  uint64_t kept = 0;
  bool anyPurged = false;
  int64_t scannedBytes = 0;  // bytes of the log judged
};

}  // namespace lorvant
