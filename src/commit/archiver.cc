/*
 * Builds the archiver's command line and decides whether an archive holds a given file.
 * ArchiveHoldsFile first tries the short route: a one-line report is parsed, then held against the
 * files on disk and one directory entry of the archive. When that does not agree, ArchiveHoldsCopy
 * inflates entries and compares them byte by byte, so a malformed report costs only time and is no
 * refusal by itself. A ProgramError on opening or reading a file here becomes a plain "no".
 */
#include "commit/archiver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "system/folder.h"
#include "system/program_error.h"
#include "system/trim.h"
#include "zip/zip_archive.h"

namespace lorvant {
namespace {

// "/opt/board/main" gives "/opt/board/lorzip", whose existence is not checked here. A program path
// without a slash names no folder, so PATH is searched instead.
std::string LorzipBeside(const std::string& programPath, const std::string& pathValue) {
  std::size_t slash = programPath.rfind('/');
  if (slash == std::string::npos) return FindOnPath(pathValue, "lorzip");
  return programPath.substr(0, slash + 1) + "lorzip";
}

// A path that begins with "-" would look like an option: "-A.ZIP" becomes "./-A.ZIP", the same
// file.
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
  // Without a usable dot the cut moves to the end: ".cfg" is all stem, with an empty extension.
  if (dot == std::string::npos || dot == 0) dot = base.size();
  return {base.substr(0, dot), base.substr(dot)};
}

// --- Reading the archive back ---

struct Expected {
  UniqueFd fd;
  // Length at the time of opening; it selects the candidates and must equal the offset reached
  // when a comparison ends.
  uint64_t size = 0;
};

// Reads exactly n bytes at offset unless the file ends first; -1 on an error.
int64_t ReadAt(const UniqueFd& fd, char* buffer, std::size_t n, uint64_t offset) {
  try {
    return static_cast<int64_t>(fd.ReadAt(static_cast<int64_t>(offset), buffer, n));
  } catch (const ProgramError&) {
    return -1;
  }
}

// A file opened for reading through the folder seam, never through a link at its name.
std::optional<UniqueFd> OpenRegular(const FileHost& files, const std::string& hostPath) {
  try {
    return Folder::OfFile(files, hostPath).OpenForRead(BaseName(hostPath));
  } catch (const ProgramError&) {
    return std::nullopt;
  }
}

// The archive at hostPath opened by libzip for reading, on a descriptor of the folder seam.
ZipArchive OpenZipForReading(const FileHost& files, const std::string& hostPath) {
  std::optional<UniqueFd> fd = OpenRegular(files, hostPath);
  if (!fd) return ZipArchive();
  return ZipArchive::Read(std::move(*fd));
}

// Inflates entry index and compares it with the whole expected file, stopping at the first
// difference. libzip fails the last read when the inflated bytes do not match the entry's CRC.
bool EntryEquals(const ZipArchive& za, zip_uint64_t index, const Expected& expected) {
  const ZipEntry entry = za.OpenEntry(index);
  if (!entry) return false;
  constexpr std::size_t kChunk = 1 << 16;
  std::unique_ptr<char[]> stored(new char[kChunk]), host(new char[kChunk]);
  uint64_t offset = 0;
  for (;;) {
    zip_int64_t got = zip_fread(entry.get(), stored.get(), kChunk);
    if (got < 0) return false;
    // Once the entry has ended, one more byte is asked of the file: getting none shows that both
    // end together, while a longer file returns 1 and fails. With full chunks, 100000 bytes are
    // compared as 65536, then 34464, then this probe.
    int64_t had = ReadAt(expected.fd, host.get(), got == 0 ? 1 : got, offset);
    if (had < 0 || had != got) return false;
    if (got == 0) return offset == expected.size;
    if (std::memcmp(stored.get(), host.get(), static_cast<std::size_t>(got)) != 0) return false;
    offset += static_cast<uint64_t>(got);
  }
}

// The entries of the expected size, those named like entryName first.
std::vector<zip_uint64_t> Candidates(zip_t* za, const std::string& entryName, uint64_t size) {
  // The name decides only the order: an entry of the right size under an unrelated name is still
  // compared, after the likelier ones.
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
  named.insert(named.end(), others.begin(), others.end());
  return named;
}

// "key=value" for the report's fields; the name is the rest of the line.
bool TakeField(std::string_view& rest, std::string_view key, std::string_view* value) {
  if (rest.substr(0, key.size()) != key) return false;
  rest.remove_prefix(key.size());
  // The name may contain spaces, so it takes all that is left; any other field must be followed by
  // a space.
  std::size_t end = key == "name=" ? rest.size() : rest.find(' ');
  if (end == std::string_view::npos) return false;
  *value = rest.substr(0, end);
  rest.remove_prefix(end == rest.size() ? end : end + 1);
  return true;
}

// The numbers in text, separated by the characters of separators in that order: all digits
// of base, each piece non-empty, nothing else.
std::optional<std::vector<uint64_t>> Numbers(std::string_view text, std::string_view separators,
                                             int base) {
  std::vector<uint64_t> numbers;
  // One round more than there are separators, the last taking what remains: ":::." turns
  // "8:15:900:1700.5" into 8, 15, 900, 1700 and 5. A result therefore has separators.size() + 1
  // numbers, which the parser's fixed indexes rely on.
  for (std::size_t i = 0; i <= separators.size(); ++i) {
    std::size_t end = i < separators.size() ? text.find(separators[i]) : text.size();
    // Twenty digits suffice for the largest 64-bit value; a 20-digit number beyond it passes here
    // and is caught by errno below.
    if (end == std::string_view::npos || end == 0 || end > 20) return {};
    std::string piece(text.substr(0, end));
    for (char c : piece) {
      if (base == 16 ? !std::isxdigit(static_cast<unsigned char>(c)) : (c < '0' || c > '9')) {
        return {};
      }
    }
    // strtoull leaves errno alone on success, so an older error would otherwise look like an
    // overflow.
    errno = 0;
    numbers.push_back(std::strtoull(piece.c_str(), nullptr, base));
    if (errno != 0) return {};
    text.remove_prefix(i < separators.size() ? end + 1 : end);
  }
  return numbers;
}

}  // namespace

// Accepts exactly one line, ended by its newline, with the fields in this fixed order; anything
// else gives nullopt rather than a partly filled report.
std::optional<LorzipCheckReport> ParseLorzipCheckReport(const std::string& text) {
  if (text.empty() || text.back() != '\n' || text.find('\n') != text.size() - 1) return {};
  std::string_view rest(text.data(), text.size() - 1);
  constexpr std::string_view kTag = "lorzip-checked 1 ";
  if (rest.substr(0, kTag.size()) != kTag) return {};
  rest.remove_prefix(kTag.size());
  std::string_view archive, entry, size, crc, source, name;
  if (!TakeField(rest, "archive=", &archive) || !TakeField(rest, "entry=", &entry) ||
      !TakeField(rest, "size=", &size) || !TakeField(rest, "crc=", &crc) ||
      !TakeField(rest, "source=", &source) || !TakeField(rest, "name=", &name) || name.empty()) {
    return {};
  }
  auto archiveNumbers = Numbers(archive, ":::.", 10), sourceNumbers = Numbers(source, ":", 10);
  auto index = Numbers(entry, "", 10), bytes = Numbers(size, "", 10), sum = Numbers(crc, "", 16);
  if (!archiveNumbers || !sourceNumbers || !index || !bytes || !sum || crc.size() != 8) return {};
  LorzipCheckReport r;
  r.archiveDev = (*archiveNumbers)[0];
  r.archiveIno = (*archiveNumbers)[1];
  r.archiveSize = static_cast<int64_t>((*archiveNumbers)[2]);
  r.archiveMtimeSec = static_cast<int64_t>((*archiveNumbers)[3]);
  r.archiveMtimeNsec = static_cast<int64_t>((*archiveNumbers)[4]);
  // An index too large for the signed type turns negative here, and LorzipCheckVouches refuses
  // negative ones.
  r.entryIndex = static_cast<int64_t>((*index)[0]);
  r.size = (*bytes)[0];
  r.crc = static_cast<uint32_t>((*sum)[0]);
  r.sourceDev = (*sourceNumbers)[0];
  r.sourceIno = (*sourceNumbers)[1];
  r.entryName = std::string(name);
  return r;
}

// Confirms a report without reading the contents of the expected file or inflating the entry.
// Device, inode and size must match for both files, for the archive also the modification time to
// the nanosecond, so an archive rewritten since the report falls through to the full comparison.
bool LorzipCheckVouches(const FileHost& files, const LorzipCheckReport& report,
                        const std::string& archiveHost, const std::string& entryName,
                        const std::string& expectedHost) {
  struct stat file;
  try {
    file = Folder::OfFile(files, expectedHost).Stat(BaseName(expectedHost));
  } catch (const ProgramError&) {
    return false;
  }
  if (file.st_dev != report.sourceDev || file.st_ino != report.sourceIno ||
      static_cast<uint64_t>(file.st_size) != report.size) {
    return false;
  }
  std::optional<UniqueFd> fd = OpenRegular(files, archiveHost);
  if (!fd) return false;
  // Taken from the open descriptor, and before it is moved into ZipArchive: the archive identified
  // here is the one libzip reads, even if another file takes its name meanwhile.
  const struct stat archive = fd->Stat();
  if (archive.st_dev != report.archiveDev || archive.st_ino != report.archiveIno ||
      archive.st_size != report.archiveSize || archive.st_mtim.tv_sec != report.archiveMtimeSec ||
      archive.st_mtim.tv_nsec != report.archiveMtimeNsec) {
    return false;
  }
  const ZipArchive za = ZipArchive::Read(std::move(*fd));
  if (!za) return false;
  zip_stat_t st;
  if (report.entryIndex < 0 || zip_stat_index(za.get(), report.entryIndex, 0, &st) != 0) {
    return false;
  }
  constexpr zip_uint64_t kNeeded = ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_CRC;
  // The flags come first because the fields of st mean something only when their bits are set.
  return (st.valid & kNeeded) == kNeeded && st.name == report.entryName &&
         IsEntryNameVariant(st.name, entryName) && st.size == report.size && st.crc == report.crc;
}

bool ArchiveHoldsFile(const FileHost& files, const std::string& reportText,
                      const std::string& archiveHost, const std::string& entryName,
                      const std::string& expectedHost) {
  std::optional<LorzipCheckReport> report = ParseLorzipCheckReport(reportText);
  if (report && LorzipCheckVouches(files, *report, archiveHost, entryName, expectedHost)) {
    return true;
  }
  return ArchiveHoldsCopy(files, archiveHost, entryName, expectedHost);
}

std::string OwnLorzip(const ProgramContext& ctx) {
  return LorzipBeside(ctx.programPath, ctx.env.Get("PATH").value_or(""));
}

std::vector<std::string> ArchiverCommand(const ProgramContext& ctx, const std::string& archiveHost,
                                         const std::string& fileHost) {
  return ArchiverCommand(ctx.env.Get("PATH").value_or(""), ctx.programPath, archiveHost, fileHost);
}

std::vector<std::string> ArchiverCommand(const std::string& pathValue,
                                         const std::string& programPath,
                                         const std::string& archiveHost,
                                         const std::string& fileHost) {
  // A PKZIP on PATH takes precedence; lorzip serves only when neither spelling is found.
  std::string archiver = FindFirstOnPath(pathValue, {"PKZIP", "pkzip"});
  if (archiver.empty()) archiver = LorzipBeside(programPath, pathValue);
  return {archiver, "-ex", "-m", AsArgument(archiveHost), AsArgument(fileHost)};
}

// Letter case and folders are ignored. For "LOG.TXT", "old/log~12.txt" matches through its number
// "12", while "LOG~A.TXT" does not.
bool IsEntryNameVariant(const std::string& stored, const std::string& entryName) {
  std::string base = UpperCase(BaseOf(stored));
  std::string wanted = UpperCase(BaseOf(entryName));
  if (base == wanted) return true;
  auto [stem, ext] = StemAndExtension(wanted);
  std::string prefix = stem + "~";
  // Being strictly longer guarantees at least one character for the number, which all_of would not
  // ask for ("LOG~.TXT" is refused), and keeps the length computed below from wrapping.
  if (base.size() <= prefix.size() + ext.size() || base.rfind(prefix, 0) != 0 ||
      base.compare(base.size() - ext.size(), ext.size(), ext) != 0) {
    return false;
  }
  std::string number = base.substr(prefix.size(), base.size() - prefix.size() - ext.size());
  return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The expected file stays open on one descriptor for all candidates; each comparison reads it by
// offset from 0, so nothing needs rewinding between them.
bool ArchiveHoldsCopy(const FileHost& files, const std::string& archiveHost,
                      const std::string& entryName, const std::string& expectedHost) {
  Expected expected;
  std::optional<UniqueFd> fd = OpenRegular(files, expectedHost);
  if (!fd) return false;
  expected.fd = std::move(*fd);
  expected.size = static_cast<uint64_t>(expected.fd.Length());

  const ZipArchive za = OpenZipForReading(files, archiveHost);
  if (!za) return false;
  for (zip_uint64_t index : Candidates(za.get(), entryName, expected.size)) {
    if (EntryEquals(za, index, expected)) return true;
  }
  return false;
}

}  // namespace lorvant
