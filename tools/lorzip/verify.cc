#include "verify.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "failure.h"

namespace lorzip {
namespace {

[[noreturn]] void Mismatch(const std::string& zipPath, const std::string& why) {
  throw Failure(ExitCode::kVerifyFailed, "check of " + zipPath + " failed: " + why);
}

// Reads up to n bytes at offset, riding out interruptions; -1 on an error.
ssize_t ReadAt(int fd, char* buffer, std::size_t n, off_t offset) {
  std::size_t done = 0;
  while (done < n) {
    ssize_t got = pread(fd, buffer + done, n - done, offset + done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += got;
  }
  return static_cast<ssize_t>(done);
}

void CompareContents(zip_file_t* entry, int sourceFd, const std::string& zipPath) {
  std::vector<char> stored(1 << 16), source(1 << 16);
  off_t offset = 0;
  for (;;) {
    zip_int64_t got = zip_fread(entry, stored.data(), stored.size());
    if (got < 0) Mismatch(zipPath, zip_file_strerror(entry));  // a CRC error among others
    ssize_t had = ReadAt(sourceFd, source.data(), got == 0 ? 1 : got, offset);
    if (had < 0) Mismatch(zipPath, std::string("cannot read the file: ") + ErrnoText(errno));
    if (got == 0) {
      if (had != 0) Mismatch(zipPath, "the stored entry is shorter than the file");
      return;
    }
    if (had != got || std::memcmp(stored.data(), source.data(), got) != 0) {
      Mismatch(zipPath, "the stored bytes differ from the file");
    }
    offset += got;
  }
}

}  // namespace

uint64_t VerifyEntry(const std::string& zipPath, const std::string& name, int sourceFd,
                     uint64_t size, zip_int64_t entries) {
  int code = 0;
  zip_t* za = zip_open(zipPath.c_str(), ZIP_RDONLY, &code);
  if (za == nullptr) Mismatch(zipPath, "cannot open it again");
  struct Discard {
    zip_t* za;
    ~Discard() { zip_discard(za); }
  } discard{za};

  zip_stat_t st;
  zip_int64_t index = zip_name_locate(za, name.c_str(), 0);
  if (index < 0 || zip_stat_index(za, index, 0, &st) != 0) Mismatch(zipPath, "no entry " + name);
  if (zip_get_num_entries(za, 0) != entries) Mismatch(zipPath, "wrong number of entries");
  if (!(st.valid & ZIP_STAT_SIZE) || st.size != size) Mismatch(zipPath, "wrong size of " + name);

  zip_file_t* entry = zip_fopen_index(za, index, 0);
  if (entry == nullptr) Mismatch(zipPath, zip_strerror(za));
  struct Close {
    zip_file_t* entry;
    ~Close() { zip_fclose(entry); }
  } close{entry};
  CompareContents(entry, sourceFd, zipPath);
  return st.comp_size;
}

}  // namespace lorzip
