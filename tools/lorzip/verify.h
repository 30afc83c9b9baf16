// Reading a freshly written archive back before anything depends on it.
#pragma once

#include <zip.h>

#include <cstdint>
#include <string>

namespace lorzip {

// Checks that the archive at zipPath has entries entries and one named name whose size is
// size and whose bytes, inflated, equal those of sourceFd (read from its start). libzip
// checks the inflated bytes against the entry's CRC as it reads them, so a match also proves
// the stored CRC right. Returns the entry's compressed size; throws Failure (kVerifyFailed).
uint64_t VerifyEntry(const std::string& zipPath, const std::string& name, int sourceFd,
                     uint64_t size, zip_int64_t entries);

}  // namespace lorzip
