/*
 * Splits a host path into its folder and last name for each open or rename, and lets the Folder
 * and the descriptor do the work. No state is kept between calls: a folder opened here lasts for
 * one call. AppendRange and ReadRange work on descriptors that the caller already holds, and
 * CopyDurably uses AppendRange to move a whole file between two held folders.
 */
#include "commit/durable_io.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "system/program_error.h"

namespace lorvant {

UniqueFd OpenFd(const FileHost& files, const std::string& hostPath, int flags, int mode) {
  // O_CREAT or O_TRUNC counts as writing even with O_RDONLY, so such an open cannot take the path
  // that follows links.
  const bool writes = (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0;
  Folder folder = Folder::OfFile(files, hostPath);
  if (!writes) return folder.OpenFollowing(BaseName(hostPath));
  // O_EXCL, O_CREAT and O_TRUNC are left out of access: the first two choose the call below, and
  // O_TRUNC is done on the open descriptor.
  const int access = flags & (O_ACCMODE | O_APPEND);
  UniqueFd file = (flags & O_EXCL) != 0
                      ? folder.Create(BaseName(hostPath), mode, access)
                      : folder.OpenForWrite(BaseName(hostPath), access | (flags & O_CREAT), mode);
  if ((flags & O_TRUNC) != 0) file.Truncate(0);
  return file;
}

void SyncFolder(const FileHost& files, const std::string& folderHost) {
  Folder::Open(files, folderHost).Sync();
}

void SyncPath(const FileHost& files, const std::string& hostPath) {
  UniqueFd file = OpenFd(files, hostPath, O_RDONLY);
  file.Sync();
  file.Close();
}

void RenameFile(const FileHost& files, const std::string& fromHost, const std::string& toHost) {
  Folder from = Folder::OfFile(files, fromHost);
  Folder to = Folder::OfFile(files, toHost);
  from.Rename(BaseName(fromHost), to, BaseName(toHost));
}

// From 10 to 70000 this moves 65536 bytes, then 4454. A from at or beyond to moves nothing and
// returns 0.
int64_t AppendRange(const UniqueFd& in, int64_t from, const UniqueFd& out, int64_t to) {
  constexpr std::size_t kChunk = 1 << 16;
  std::vector<char> buffer(kChunk);
  int64_t offset = from;
  while (offset < to) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<int64_t>(to - offset, static_cast<int64_t>(kChunk)));
    const std::size_t got = in.ReadAt(offset, buffer.data(), want);
    if (got == 0) break;
    out.WriteAll(std::string_view(buffer.data(), got));
    offset += static_cast<int64_t>(got);
  }
  return offset - from;
}

void AppendBytes(const UniqueFd& out, std::string_view bytes) { out.WriteAll(bytes); }

std::string ReadRange(const UniqueFd& in, int64_t from, std::size_t n) {
  std::string bytes(n, '\0');
  bytes.resize(in.ReadAt(from, bytes.data(), n));
  return bytes;
}

void CopyDurably(const Folder& from, const std::string& fromName, const Folder& to,
                 const std::string& toName) {
  UniqueFd in = from.OpenForRead(fromName);
  const struct stat st = in.Stat();
  // The mask drops the execute bits: an original of 0755 gives a copy of 0644.
  UniqueFd out = to.Create(toName, st.st_mode & 0666, O_WRONLY | O_APPEND);
  // The copy is never more readable than its original, whatever the umask.
  out.SetMode(st.st_mode & 0666);
  AppendRange(in, 0, out);
  out.Sync();
  out.Close();
  in.Close();
}

}  // namespace lorvant
