/*
 * Opens, reads, appends, copies and flushes host files for the purge. Writing opens and renames go
 * through a Folder and the last component of the path, while plain reads open the path directly.
 * Reads name their offset and leave the descriptor's position alone, whereas writes go wherever
 * the output descriptor stands, so callers open it for appending.
 */
#include "purge/durable_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "system/program_error.h"

namespace lorvant {

UniqueFd OpenFd(const std::string& hostPath, int flags, int mode) {
  // O_CREAT or O_TRUNC counts as writing even with O_RDONLY, since either can change what is on
  // disk.
  const bool writes = (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0;
  if (!writes) {
    int fd = ::open(hostPath.c_str(), flags | O_CLOEXEC, mode);
    if (fd < 0) ThrowErrno(errno, "open", hostPath);
    return UniqueFd(fd, hostPath);
  }
  Folder folder = Folder::OfFile(hostPath);
  // Only these bits are handed on as they are. O_EXCL selects Create, O_CREAT is added for
  // OpenForWrite alone, and O_TRUNC becomes the ftruncate below; another flag would be dropped on
  // this path.
  const int access = flags & (O_ACCMODE | O_APPEND);
  UniqueFd file = (flags & O_EXCL) != 0
                      ? folder.Create(BaseName(hostPath), mode, access)
                      : folder.OpenForWrite(BaseName(hostPath), access | (flags & O_CREAT), mode);
  if ((flags & O_TRUNC) != 0 && ::ftruncate(file.get(), 0) != 0) {
    ThrowErrno(errno, "truncate", hostPath);
  }
  return file;
}

void SyncDirectory(const std::string& dirHost) { Folder::Open(dirHost).Sync(); }

void SyncPath(const std::string& hostPath) {
  UniqueFd file = OpenFd(hostPath, O_RDONLY);
  file.Sync();
  file.Close();
}

void RenameFile(const std::string& fromHost, const std::string& toHost) {
  Folder from = Folder::OfFile(fromHost);
  Folder to = Folder::OfFile(toHost);
  from.Rename(BaseName(fromHost), to, BaseName(toHost));
}

namespace {

void WriteAll(const UniqueFd& out, const char* data, std::size_t n) {
  // write may take fewer bytes than it was given, so the loop goes on from the first byte not yet
  // written.
  while (n > 0) {
    ssize_t written = ::write(out.get(), data, n);
    if (written < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno, "write", out.path());
    }
    data += written;
    n -= static_cast<std::size_t>(written);
  }
}

}  // namespace

// Copies up to offset to, or to the end of the file if that comes sooner, and returns the bytes
// really copied. From 100 to 70000 it takes 65536 bytes, then 4364; with from at or past to it
// copies nothing and returns 0.
int64_t AppendRange(const UniqueFd& in, int64_t from, const UniqueFd& out, int64_t to) {
  constexpr std::size_t kChunk = 1 << 16;
  std::vector<char> buffer(kChunk);
  int64_t offset = from;
  while (offset < to) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<int64_t>(to - offset, static_cast<int64_t>(kChunk)));
    ssize_t got = ::pread(in.get(), buffer.data(), want, offset);
    if (got < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno, "read", in.path());
    }
    // The file ended before to; without this stop the loop would never finish.
    if (got == 0) break;
    WriteAll(out, buffer.data(), static_cast<std::size_t>(got));
    offset += got;
  }
  return offset - from;
}

void AppendBytes(const UniqueFd& out, std::string_view bytes) {
  WriteAll(out, bytes.data(), bytes.size());
}

std::string ReadRange(const UniqueFd& in, int64_t from, std::size_t n) {
  std::string bytes(n, '\0');
  std::size_t have = 0;
  while (have < n) {
    const ssize_t got =
        ::pread(in.get(), bytes.data() + have, n - have, from + static_cast<int64_t>(have));
    if (got < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno, "read", in.path());
    }
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  // Cut to what was read: asking for 10 bytes where 4 are left returns 4, so callers must check
  // the size.
  bytes.resize(have);
  return bytes;
}

void CopyDurably(const Folder& from, const std::string& fromName, const Folder& to,
                 const std::string& toName) {
  UniqueFd in = from.OpenForRead(fromName);
  struct stat st;
  if (::fstat(in.get(), &st) != 0) ThrowErrno(errno, "fstat", in.path());
  // The mask drops execute and set-id bits: an original of 0755 gives a copy of 0644.
  UniqueFd out = to.Create(toName, st.st_mode & 0666, O_WRONLY | O_APPEND);
  // The copy is never more readable than its original, whatever the umask.
  if (::fchmod(out.get(), st.st_mode & 0666) != 0) ThrowErrno(errno, "fchmod", out.path());
  AppendRange(in, 0, out);
  // The flush needs the open descriptor, so it comes before the checked close.
  out.Sync();
  out.Close();
  in.Close();
}

}  // namespace lorvant
