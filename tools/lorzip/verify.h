// Reading a freshly written archive back before anything depends on it.
#pragma once

#include <sys/stat.h>
#include <zip.h>

#include <cstdint>
#include <string>

#include "parallel_deflate.h"

namespace lorzip {

// What the check found: the entry as the archive's directory gives it, and the archive file
// that was read (its identity, so that a later reader can tell it is the same file).
struct VerifiedEntry {
  zip_int64_t index = -1;
  uint64_t compressedSize = 0;
  uint32_t crc = 0;
  struct stat archive {};
};

// Opens the archive at zipPath again and checks that it has entries entries and one named
// name, deflated, whose size is size and whose stored data, read back from the disk, is the
// stream that was written (totals: its length and CRC; each block of that stream was
// inflated and compared with the file before it was written: block_check.h). The CRC in the
// archive's directory must be that of the file's bytes, and sourceFd must still be size
// bytes long. Throws Failure (kVerifyFailed).
VerifiedEntry VerifyEntry(const std::string& zipPath, const std::string& name, int sourceFd,
                          uint64_t size, zip_int64_t entries, const DeflateTotals& totals);

}  // namespace lorzip
