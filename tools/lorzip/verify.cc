/*
 * Compares an archive on disk with what was meant to be written to it. The expected values come
 * from the caller and from the totals gathered during writing, not from the archive itself.
 * VerifyEntry checks the directory first, then the raw deflated bytes, then the source's length;
 * any difference goes to Mismatch, which throws, so a normal return means that all of them agreed.
 */
#include "verify.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "disk.h"
#include "failure.h"

namespace lorzip {
namespace {

[[noreturn]] void Mismatch(const std::string& zipPath, const std::string& why) {
  throw Failure(ExitCode::kVerifyFailed, "check of " + zipPath + " failed: " + why);
}

// Discards rather than closes, so that checking never writes. EntryClose is declared later in
// VerifyEntry and so is destroyed first: the entry is closed before its archive goes.
struct ZipDiscard {
  zip_t* za;
  ~ZipDiscard() { zip_discard(za); }
};
struct EntryClose {
  zip_file_t* entry;
  ~EntryClose() { zip_fclose(entry); }
};

}  // namespace

VerifiedEntry VerifyEntry(const std::string& zipPath, const std::string& name, int sourceFd,
                          uint64_t size, zip_int64_t entries, const DeflateTotals& totals) {
  VerifiedEntry verified;
  UniqueFd fd;
  const std::string cause = OpenNoLink(zipPath, &fd);
  if (!cause.empty()) Mismatch(zipPath, "cannot open it again: " + cause);
  if (int err = StatOpen(fd.get(), &verified.archive)) {
    Mismatch(zipPath, "cannot open it again: " + ErrnoText(err));
  }
  int copy = -1;
  int code = 0;
  // zip_fdopen owns the descriptor it is given once it succeeds, so it gets a duplicate and fd
  // stays with UniqueFd. After a failure the duplicate is still ours, and unused closes it.
  zip_t* za = Duplicate(fd.get(), &copy) != 0 ? nullptr : zip_fdopen(copy, 0, &code);
  if (za == nullptr) {
    UniqueFd unused(copy);
    Mismatch(zipPath, "cannot open it again");
  }
  ZipDiscard discard{za};

  zip_stat_t st;
  verified.index = zip_name_locate(za, name.c_str(), 0);
  if (verified.index < 0 || zip_stat_index(za, verified.index, 0, &st) != 0) {
    Mismatch(zipPath, "no entry " + name);
  }
  if (zip_get_num_entries(za, 0) != entries) Mismatch(zipPath, "wrong number of entries");
  constexpr zip_uint64_t kNeeded =
      ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
  // libzip marks in valid which fields it filled in; the others must not be read.
  if ((st.valid & kNeeded) != kNeeded || st.size != size)
    Mismatch(zipPath, "wrong size of " + name);
  if (st.comp_method != ZIP_CM_DEFLATE || st.comp_size != totals.compressedSize) {
    Mismatch(zipPath, name + " is not stored as it was written");
  }

  // The stored data as it lies in the archive: the stream as it was written and checked.
  zip_file_t* entry = zip_fopen_index(za, verified.index, ZIP_FL_COMPRESSED);
  if (entry == nullptr) Mismatch(zipPath, zip_strerror(za));
  EntryClose close{entry};
  std::vector<unsigned char> buffer(1024 * 1024);
  uint64_t read = 0;
  uint32_t crc = 0;
  for (;;) {
    zip_int64_t got = zip_fread(entry, buffer.data(), buffer.size());
    if (got < 0) Mismatch(zipPath, "cannot read the entry");
    if (got == 0) break;
    // Chained over reads of up to 1 MiB, and taken of the deflated bytes: it is compared with
    // streamCrc, whereas st.crc covers the uncompressed ones.
    crc = libdeflate_crc32(crc, buffer.data(), static_cast<std::size_t>(got));
    read += static_cast<uint64_t>(got);
  }
  if (read != totals.compressedSize) {
    Mismatch(zipPath, read < totals.compressedSize ? "the entry holds less than was written"
                                                    : "the entry holds more than was written");
  }
  if (crc != totals.streamCrc) Mismatch(zipPath, "the entry's data is not what was written");
  if (totals.size != size || totals.crc != st.crc) {
    Mismatch(zipPath, "the CRC of " + name + " is wrong");
  }
  // Only the first size bytes were stored: a file that grew meanwhile is not all there.
  struct stat now;
  if (StatOpen(sourceFd, &now) != 0 || static_cast<uint64_t>(now.st_size) != size) {
    Mismatch(zipPath, "the file changed its size while it was stored");
  }
  verified.compressedSize = st.comp_size;
  verified.crc = st.crc;
  return verified;
}

}  // namespace lorzip
