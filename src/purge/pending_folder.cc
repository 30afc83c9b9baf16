#include "purge/pending_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>

#include "purge/durable_io.h"
#include "system/dos_path.h"
#include "system/program_error.h"

namespace lorvant {

namespace {

constexpr const char* kArchiverInputDir = "ZIP";
constexpr const char* kPartSuffix = ".part";
// Never the name of a waiting file, which always ends in ".OLD".
constexpr const char* kArchiveRecord = "ARCHIVE";

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// "00000001.TXT" -> "TXT."; anything that is not a run folder's name -> "".
std::string RunFolderKind(const std::string& name) {
  if (name.size() != 12 || name[8] != '.') return "";
  for (int i = 0; i < 8; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return "";
  }
  std::string ext = name.substr(9);
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ext == "TXT" || ext == "LOG" ? ext + "." : "";
}

std::string NewRunFolder(const std::string& root, const std::string& kind) {
  long next = 1;
  for (const std::string& name : ListDirectory(root)) {
    if (!RunFolderKind(name).empty()) next = std::max(next, std::stol(name.substr(0, 8)) + 1);
  }
  for (;; ++next) {
    char name[32];
    std::snprintf(name, sizeof name, "%08ld.%.3s", next, kind.c_str());
    std::string dir = root + "/" + name;
    if (MakeDirectory(dir)) return dir;
  }
}

// Removes a run folder that a failed move leaves behind, with the half-copied file in it.
class RunFolderGuard {
 public:
  RunFolderGuard(std::string dir, std::string part)
      : dir_(std::move(dir)), part_(std::move(part)) {}
  ~RunFolderGuard() {
    if (dir_.empty()) return;
    ::unlink(part_.c_str());
    ::rmdir(dir_.c_str());
  }
  void Release() { dir_.clear(); }

 private:
  std::string dir_, part_;
};

void CopyAcross(const std::string& fromHost, const std::string& toHost) {
  std::string part = toHost + kPartSuffix;
  CopyDurably(fromHost, part);
  RenameFile(part, toHost);
  SyncDirectory(DirName(toHost));
  RemoveFile(fromHost);
}

// A crash while the archiver ran can leave its input beside the pending file: a second link
// (or copy) that goes, or, should the pending file itself be missing, the one to keep.
void RecoverArchiverInput(const std::string& runDir) {
  std::string inputDir = runDir + "/" + kArchiverInputDir;
  if (!IsDirectory(inputDir)) return;
  for (const std::string& name : ListDirectory(inputDir)) {
    std::string input = inputDir + "/" + name;
    if (PathExists(runDir + "/" + name)) {
      RemoveFile(input);
    } else {
      RenameFile(input, runDir + "/" + name);
    }
  }
  RemoveDirectory(inputDir);
  SyncDirectory(runDir);
}

// The complete files of a run folder; half-copied ones go (their original was still beside
// the log, which had not been replaced yet).
std::vector<std::string> WaitingFiles(const std::string& runDir) {
  std::vector<std::string> files;
  for (const std::string& name : ListDirectory(runDir)) {
    std::string path = runDir + "/" + name;
    if (!IsRegularFile(path) || name == kArchiveRecord) continue;
    if (EndsWith(name, kPartSuffix)) {
      RemoveFile(path);
    } else {
      files.push_back(name);
    }
  }
  return files;
}

// The name of a waiting file in the home directory's own form (DOS or native).
std::string ShownName(const ProgramContext& ctx, const std::string& runDir,
                      const std::string& file) {
  const std::string& home = ctx.install.HomeDir;
  std::string sep = !home.empty() && home.back() == '/' ? "/" : "\\";
  return home + "PENDING" + sep + BaseName(runDir) + sep + file;
}

}  // namespace

std::string PendingRoot(const ProgramContext& ctx) {
  return ResolveDosPath(ctx.env, ctx.install.HomeDir + "PENDING");
}

PendingFile MoveToPending(const ProgramContext& ctx, const std::string& oldHost,
                          const std::string& kind) {
  std::string root = PendingRoot(ctx);
  if (MakeDirectory(root)) SyncDirectory(DirName(root));
  PendingFile pending;
  pending.runDir = NewRunFolder(root, kind);
  pending.kind = kind;
  pending.entryName = BaseName(oldHost);
  pending.host = pending.runDir + "/" + pending.entryName;
  pending.shown = ShownName(ctx, pending.runDir, pending.entryName);
  RunFolderGuard guard(pending.runDir, pending.host + kPartSuffix);
  if (::rename(oldHost.c_str(), pending.host.c_str()) != 0) {
    if (errno != EXDEV) ThrowErrno(errno, "rename", oldHost);
    CopyAcross(oldHost, pending.host);
  }
  SyncDirectory(pending.runDir);
  SyncDirectory(root);
  SyncDirectory(DirName(oldHost));
  guard.Release();
  return pending;
}

std::vector<PendingFile> FindPending(const ProgramContext& ctx) {
  std::vector<PendingFile> found;
  std::string root = PendingRoot(ctx);
  if (!IsDirectory(root)) return found;
  for (const std::string& name : ListDirectory(root)) {
    std::string kind = RunFolderKind(name);
    std::string runDir = root + "/" + name;
    if (kind.empty() || !IsDirectory(runDir)) continue;  // not ours: left alone
    RecoverArchiverInput(runDir);
    std::vector<std::string> files = WaitingFiles(runDir);
    if (files.empty() && ListDirectory(runDir).empty()) RemoveDirectory(runDir);
    for (const std::string& file : files)
      found.push_back({runDir + "/" + file, runDir, kind, file, ShownName(ctx, runDir, file)});
  }
  return found;
}

std::string ArchiverInputPath(const PendingFile& pending) {
  return pending.runDir + "/" + kArchiverInputDir + "/" + pending.entryName;
}

void MakeArchiverInput(const PendingFile& pending) {
  std::string input = ArchiverInputPath(pending);
  MakeDirectory(DirName(input));
  RemoveFile(input);
  if (::link(pending.host.c_str(), input.c_str()) != 0) {
    // File systems without hard links (vfat, some network mounts): a copy does as well.
    if (errno != EPERM && errno != EXDEV && errno != EMLINK && errno != ENOTSUP) {
      ThrowErrno(errno, "link", pending.host);
    }
    CopyDurably(pending.host, input);
  }
}

void RemoveArchiverInput(const PendingFile& pending) {
  std::string input = ArchiverInputPath(pending);
  RemoveFile(input);
  // Whatever else the archiver may have left there is picked up by the next FindPending.
  ::rmdir(DirName(input).c_str());
}

void RecordArchive(const PendingFile& pending, const std::string& archiveName) {
  const std::string record = pending.runDir + "/" + kArchiveRecord;
  const std::string part = record + kPartSuffix;
  RemoveFile(part);
  {
    UniqueFd out = OpenFd(part, O_WRONLY | O_CREAT | O_EXCL, 0600);
    const std::string line = archiveName + "\n";
    if (::write(out.get(), line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      ThrowErrno(errno == 0 ? EIO : errno, "write", part);
    }
    out.Sync();
    out.Close();
  }
  RenameFile(part, record);
  SyncDirectory(pending.runDir);
}

std::string RecordedArchive(const PendingFile& pending) {
  const std::string record = pending.runDir + "/" + kArchiveRecord;
  if (!IsRegularFile(record)) return "";
  UniqueFd in = OpenFd(record, O_RDONLY);
  char buffer[1024];
  const ssize_t got = ::read(in.get(), buffer, sizeof buffer);
  if (got < 0) ThrowErrno(errno, "read", record);
  const std::string text(buffer, static_cast<std::size_t>(got));
  const std::size_t end = text.find('\n');
  return end == std::string::npos ? "" : text.substr(0, end);
}

void ForgetRecordedArchive(const PendingFile& pending) {
  RemoveFile(pending.runDir + "/" + kArchiveRecord);
  SyncDirectory(pending.runDir);
}

void ForgetPendingFile(const PendingFile& pending) {
  RemoveArchiverInput(pending);
  RemoveFile(pending.host);
  RemoveFile(pending.runDir + "/" + kArchiveRecord);
  SyncDirectory(pending.runDir);
  if (ListDirectory(pending.runDir).empty()) {
    RemoveDirectory(pending.runDir);
    SyncDirectory(DirName(pending.runDir));
  }
}

}  // namespace lorvant
