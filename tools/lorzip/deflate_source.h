// The file as a libzip source of data that is already deflated: ParallelDeflate compresses
// it on several threads, and libzip, told by the source's stat that the data is deflate
// (with the file's size, and once it has all been read, the CRC), stores the stream as it
// comes instead of compressing it again.
#pragma once

#include <sys/stat.h>
#include <zip.h>

#include <cstdint>

#include "lorzip/parallel_deflate.h"
#include "system/folder.h"

namespace lorzip {

struct DeflateSourceOptions {
  const lorvant::UniqueFd* file = nullptr;  // read from offset 0; stays the caller's
  struct stat st {};                        // the file as it was opened: its size is what is stored
  int level = kDefaultLevel;
  unsigned threads = 1;
  bool dropCache = false;          // the file is removed once stored: parallel_deflate.h
  BlockDeflate deflate = nullptr;  // what deflates each block (nullptr: libdeflate)
};

// A new source for za (freed by libzip once the entry is written, or by zip_source_free);
// nullptr with za's error set on failure. *totals, which must outlive the source, receives
// what was stored: sizes and CRCs, or on a failure of the check, what it found.
zip_source_t* NewDeflateSource(zip_t* za, const DeflateSourceOptions& options,
                               DeflateTotals* totals);

}  // namespace lorzip
