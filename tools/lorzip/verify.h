// Reading a freshly written archive back before anything depends on it.
#pragma once

#include <sys/stat.h>
#include <zip.h>

#include <cstdint>
#include <optional>
#include <string>

#include "lorzip/parallel_deflate.h"
#include "lorzip/stop.h"
#include "system/folder.h"

namespace lorzip {

// What was written: the entry's name and the file's size, the number of entries the archive
// should now hold, and the stream as it was handed to libzip (its length and CRCs).
struct WrittenEntry {
  std::string name;
  uint64_t size = 0;
  zip_int64_t entries = 0;
  DeflateTotals totals;
};

// What the check found: the entry as the archive's directory gives it, and the archive file
// that was read (its identity, so that a later reader can tell it is the same file).
struct VerifiedEntry {
  zip_int64_t index = -1;
  uint64_t compressedSize = 0;
  uint32_t crc = 0;
  struct stat archive {};
};

// Opens the archive zipName of folder again and checks that it has written.entries entries
// and one named written.name, deflated, of written.size bytes, whose stored data, read back
// from the disk, is the stream that was written (its length and CRC; each block of that
// stream was inflated and compared with the file before it was written: block_check.h).
// The CRC in the archive's directory must be that of the file's bytes, and source must
// still be written.size bytes long. The stop (kVerifyFailed) of a check that fails, or
// nullopt with *verified filled in.
std::optional<Stop> VerifyEntry(const lorvant::Folder& folder, const std::string& zipName,
                                const WrittenEntry& written, const lorvant::UniqueFd& source,
                                VerifiedEntry* verified);

}  // namespace lorzip
