// Storing one file in a ZIP archive so that nothing is ever lost: the new archive is written
// whole into a temporary file of the archive's folder (libzip reads the old archive and
// writes the new one through the file boundary: zip/zip_archive.h), flushed to disk, read
// back and checked, and only then renamed over the old archive; the file is removed last.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

#include "lorzip/parallel_deflate.h"
#include "lorzip/stop.h"
#include "system/file_host.h"

namespace lorzip {

struct StoreRequest {
  std::string archive;          // created when missing, else added to
  std::string file;             // stored under its base name
  bool maxCompression = false;  // -ex: deflate level 9
  bool move = false;            // -m: remove file once the archive holds it
  unsigned threads = 1;         // the threads that deflate the file (thread_count.h)
  // What deflates each block of the file: libdeflate (nullptr), unless a test in process
  // gives one of its own (parallel_deflate.h).
  BlockDeflate deflate = nullptr;
  // The files of the run (system/file_host.h): the disk every file is reached through.
  const lorvant::FileHost* files = nullptr;
};

struct StoreResult {
  std::string entryName;  // the base name, or a numbered variant of it
  uint64_t size = 0;
  uint64_t compressedSize = 0;
  // What the check after writing read: the entry's CRC and index, the archive file (now at
  // ARCHIVE) and the file whose bytes it was compared with.
  uint32_t crc = 0;
  int64_t index = -1;
  struct stat archive {};
  struct stat source {};
};

// Stores the file; the stop of the first step that fails, or nullopt with *result filled in.
// On any failure the file is still there, and the archive keeps every entry it had: it is
// only ever replaced, whole, by a new version that was flushed and checked.
std::optional<Stop> StoreInArchive(const StoreRequest& request, StoreResult* result);

}  // namespace lorzip
