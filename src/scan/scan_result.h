// What a scan of a log comes to: its counts and the part of the log it judged, handed to the
// output stage and to the totals panel.
#pragma once

#include <cstdint>

#include "purge/program_context.h"

namespace lorvant {

struct ScanResult {
  uint64_t scanned = 0;  // entries judged (lines of Download.txt)
  uint64_t purged = 0;
  uint64_t kept = 0;
  bool anyPurged = false;
  int64_t scannedBytes = 0;  // bytes of the log judged
  uint32_t scannedCrc = 0;   // their CRC-32
};

// The counts of a scan that ran to its end, for the account's summary line. The caller log
// is scanned by the records of its blocks: those purged and those kept.
inline void RecordTotals(ProgramContext& ctx, const ScanResult& totals) {
  ctx.run.counted = true;
  ctx.run.scanned = totals.scanned != 0 ? totals.scanned : totals.purged + totals.kept;
  ctx.run.purged = totals.purged;
  ctx.run.kept = totals.kept;
}

}  // namespace lorvant
