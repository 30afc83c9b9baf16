/*
 * Builds the command that hands a file to an external zip program, and separately checks through
 * libzip that an archive holds a byte-for-byte copy of a file. The check narrows the entries by
 * size, tries likely names first and inflates each against the host file until one matches.
 * Failure to open or read either side counts as no copy, so true always rests on a full
 * comparison.
 */
#include "purge/archiver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "system/trim.h"

namespace lorvant {
namespace {

// Keeps the program's own folder: /opt/lor/lorpurge gives /opt/lor/lorzip, without testing that it
// exists. A bare program name has no folder to keep, so PATH is searched.
std::string LorzipBeside(const std::string& programPath, const std::string& pathValue) {
  std::size_t slash = programPath.rfind('/');
  if (slash == std::string::npos) return FindOnPath(pathValue, "lorzip");
  return programPath.substr(0, slash + 1) + "lorzip";
}

// A leading dash would read as an option, so -A.ZIP is passed as ./-A.ZIP.
std::string AsArgument(const std::string& path) {
  return !path.empty() && path[0] == '-' ? "./" + path : path;
}

std::string BaseOf(const std::string& name) {
  std::size_t cut = name.find_last_of("/\\");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

// Splits a base name at its last dot (a leading dot starts no extension).
std::pair<std::string, std::string> StemAndExtension(const std::string& base) {
  std::size_t dot = base.rfind('.');
  if (dot == std::string::npos || dot == 0) dot = base.size();
  return {base.substr(0, dot), base.substr(dot)};
}

// --- Reading the archive back ---

struct ZipCloser {
  // Discarding closes the archive without writing anything back to it.
  void operator()(zip_t* za) const { zip_discard(za); }
};
struct EntryCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;
using EntryPtr = std::unique_ptr<zip_file_t, EntryCloser>;

// Owns the descriptor and closes it on every return path; pass it by reference, as a copy would
// close it twice.
struct Expected {
  int fd = -1;
  uint64_t size = 0;
  ~Expected() {
    if (fd >= 0) close(fd);
  }
};

// Reads exactly n bytes at offset unless the file ends first; -1 on an error.
int64_t ReadAt(int fd, char* buffer, std::size_t n, uint64_t offset) {
  std::size_t done = 0;
  while (done < n) {
    ssize_t got = pread(fd, buffer + done, n - done, static_cast<off_t>(offset + done));
    // A signal can interrupt the read before any byte arrives; that is no error.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got < 0 ? -1 : static_cast<int64_t>(done);
    done += static_cast<std::size_t>(got);
  }
  return static_cast<int64_t>(done);
}

// Inflates entry index and compares it with the whole expected file, stopping at the first
// difference. libzip fails the last read when the inflated bytes do not match the entry's CRC.
bool EntryEquals(zip_t* za, zip_uint64_t index, const Expected& expected) {
  EntryPtr entry(zip_fopen_index(za, index, 0));
  if (!entry) return false;
  constexpr std::size_t kChunk = 1 << 16;
  std::unique_ptr<char[]> stored(new char[kChunk]), host(new char[kChunk]);
  uint64_t offset = 0;
  for (;;) {
    zip_int64_t got = zip_fread(entry.get(), stored.get(), kChunk);
    if (got < 0) return false;
    // At the entry's end one more byte is asked of the host file: if it has one, had is 1 against
    // got 0 and the comparison fails.
    int64_t had = ReadAt(expected.fd, host.get(), got == 0 ? 1 : got, offset);
    if (had < 0 || had != got) return false;
    if (got == 0) return offset == expected.size;
    if (std::memcmp(stored.get(), host.get(), static_cast<std::size_t>(got)) != 0) return false;
    offset += static_cast<uint64_t>(got);
  }
}

// The entries of the expected size, those named like entryName first.
std::vector<zip_uint64_t> Candidates(zip_t* za, const std::string& entryName, uint64_t size) {
  std::vector<zip_uint64_t> named, others;
  zip_int64_t count = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    if (zip_stat_index(za, i, 0, &st) != 0) continue;
    if (!(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_NAME) || st.size != size) continue;
    std::string name = st.name;
    if (!name.empty() && name.back() == '/') continue;  // a folder
    (IsEntryNameVariant(name, entryName) ? named : others).push_back(i);
  }
  // The name only sets the order: an entry with an unrelated name can still prove the copy.
  named.insert(named.end(), others.begin(), others.end());
  return named;
}

}  // namespace

std::vector<std::string> ArchiverCommand(const ProgramContext& ctx, const std::string& archiveHost,
                                         const std::string& fileHost) {
  return ArchiverCommand(ctx.env.Get("PATH").value_or(""), ctx.programPath, archiveHost, fileHost);
}

std::vector<std::string> ArchiverCommand(const std::string& pathValue,
                                         const std::string& programPath,
                                         const std::string& archiveHost,
                                         const std::string& fileHost) {
  std::string archiver = FindFirstOnPath(pathValue, {"PKZIP", "pkzip"});
  // lorzip is the fallback when PATH has neither spelling of PKZIP.
  if (archiver.empty()) archiver = LorzipBeside(programPath, pathValue);
  return {archiver, "-ex", "-m", AsArgument(archiveHost), AsArgument(fileHost)};
}

// Ignores folders and case, and accepts a numbered variant: for REPORT.TXT, report~12.txt matches
// with prefix REPORT~, extension .TXT and number 12.
bool IsEntryNameVariant(const std::string& stored, const std::string& entryName) {
  std::string base = UpperCase(BaseOf(stored));
  std::string wanted = UpperCase(BaseOf(entryName));
  if (base == wanted) return true;
  auto [stem, ext] = StemAndExtension(wanted);
  std::string prefix = stem + "~";
  // The size test comes first: it leaves at least one character for the number and keeps the
  // lengths subtracted below from wrapping around.
  if (base.size() <= prefix.size() + ext.size() || base.rfind(prefix, 0) != 0 ||
      base.compare(base.size() - ext.size(), ext.size(), ext) != 0) {
    return false;
  }
  std::string number = base.substr(prefix.size(), base.size() - prefix.size() - ext.size());
  return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool ArchiveHoldsCopy(const std::string& archiveHost, const std::string& entryName,
                      const std::string& expectedHost) {
  Expected expected;
  // A symbolic link at the name fails to open. Type and size are then taken from the open
  // descriptor, so they describe the very file whose bytes are compared.
  expected.fd = open(expectedHost.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  struct stat st;
  if (expected.fd < 0 || fstat(expected.fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  expected.size = static_cast<uint64_t>(st.st_size);

  int code = 0;
  ZipPtr za(zip_open(archiveHost.c_str(), ZIP_RDONLY, &code));
  if (!za) return false;
  for (zip_uint64_t index : Candidates(za.get(), entryName, expected.size)) {
    if (EntryEquals(za.get(), index, expected)) return true;
  }
  return false;
}

}  // namespace lorvant
