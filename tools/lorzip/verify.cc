/*
 * Opens the finished temporary archive again and compares what libzip reads from it with what the
 * writing step recorded in WrittenEntry and its DeflateTotals. The entry count and the recorded
 * fields are compared first, then the compressed bytes are read through once. Nothing is inflated
 * here: the raw stream is matched by its own CRC, streamCrc. StoreInArchive calls this before
 * Install renames the file, so a Stop returned from here leaves the old archive in place.
 */
#include "lorzip/verify.h"

#include <libdeflate.h>

#include <vector>

#include "zip/zip_archive.h"

namespace lorzip {
namespace {

Stop Mismatch(const std::string& zipPath, const std::string& why) {
  return Stop{ExitCode::kVerifyFailed, "check of " + zipPath + " failed: " + why};
}

}  // namespace

std::optional<Stop> VerifyEntry(const lorvant::Folder& folder, const std::string& zipName,
                                const WrittenEntry& written, const lorvant::UniqueFd& source,
                                VerifiedEntry* verified) {
  const std::string zipPath = folder.PathOf(zipName);
  const std::string& name = written.name;
  const DeflateTotals& totals = written.totals;
  lorvant::UniqueFd fd;
  try {
    fd = folder.OpenForRead(zipName);
    // Taken from the descriptor that libzip then reads, so it describes the very file that is
    // checked, whatever its name comes to stand for.
    verified->archive = fd.Stat();
  } catch (const lorvant::ProgramError& error) {
    return Mismatch(zipPath, "cannot open it again: " + CauseOf(error));
  }
  const lorvant::ZipArchive archive = lorvant::ZipArchive::Read(std::move(fd));
  if (!archive) return Mismatch(zipPath, "cannot open it again");
  zip_t* za = archive.get();

  zip_stat_t st;
  verified->index = zip_name_locate(za, name.c_str(), 0);
  if (verified->index < 0 || zip_stat_index(za, verified->index, 0, &st) != 0) {
    return Mismatch(zipPath, "no entry " + name);
  }
  // WriteArchive counted the old entries plus one: an archive that had 2 must now show 3.
  if (zip_get_num_entries(za, 0) != written.entries) {
    return Mismatch(zipPath, "wrong number of entries");
  }
  constexpr zip_uint64_t kNeeded =
      ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
  // libzip marks in valid the fields it filled in; the others must not be compared.
  if ((st.valid & kNeeded) != kNeeded || st.size != written.size) {
    return Mismatch(zipPath, "wrong size of " + name);
  }
  if (st.comp_method != ZIP_CM_DEFLATE || st.comp_size != totals.compressedSize) {
    return Mismatch(zipPath, name + " is not stored as it was written");
  }

  // The stored data as it lies in the archive: the stream as it was written and checked.
  const lorvant::ZipEntry entry = archive.OpenEntry(verified->index, ZIP_FL_COMPRESSED);
  if (!entry) return Mismatch(zipPath, zip_strerror(za));
  std::vector<unsigned char> buffer(1024 * 1024);
  uint64_t read = 0;
  uint32_t crc = 0;
  for (;;) {
    zip_int64_t got = zip_fread(entry.get(), buffer.data(), buffer.size());
    if (got < 0) return Mismatch(zipPath, "cannot read the entry");
    if (got == 0) break;
    // The CRC carries over from chunk to chunk, so the result does not depend on how zip_fread
    // splits the data.
    crc = libdeflate_crc32(crc, buffer.data(), static_cast<std::size_t>(got));
    read += static_cast<uint64_t>(got);
  }
  if (read != totals.compressedSize) {
    return Mismatch(zipPath, read < totals.compressedSize
                                 ? "the entry holds less than was written"
                                 : "the entry holds more than was written");
  }
  if (crc != totals.streamCrc) return Mismatch(zipPath, "the entry's data is not what was written");
  if (totals.size != written.size || totals.crc != st.crc) {
    return Mismatch(zipPath, "the CRC of " + name + " is wrong");
  }
  // Only the first size bytes were stored: a file that grew meanwhile is not all there.
  int64_t length = -1;
  try {
    length = source.Length();
  } catch (const lorvant::ProgramError&) {
    // no length: the file cannot be vouched for either
  }
  // The sign is tested before the cast, which would turn -1 into a huge size. With 100 bytes
  // stored and 120 now in the file, the store stops here, before -m could remove the 20 new ones.
  if (length < 0 || static_cast<uint64_t>(length) != written.size) {
    return Mismatch(zipPath, "the file changed its size while it was stored");
  }
  verified->compressedSize = st.comp_size;
  verified->crc = st.crc;
  return std::nullopt;
}

}  // namespace lorzip
