#include "purge/log_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <vector>

#include "errors/error_handler.h"
#include "purge/durable_io.h"
#include "screen/copy_file.h"
#include "screen/ticks.h"
#include "system/program_error.h"

namespace lorvant {

namespace {

constexpr const char* kTempInfix = ".lorvant-";
constexpr std::size_t kTempUniqueChars = 6;  // the XXXXXX that mkstemp fills in

// A node that keeps writing across every rename would keep a purge going for ever; after
// this many rounds the old file keeps its second name beside the log, with what it holds.
constexpr int kMaxCarryOverRounds = 20;

int64_t FdSize(const UniqueFd& file) {
  struct stat st;
  if (::fstat(file.get(), &st) != 0) ThrowErrno(errno, "fstat", file.path());
  return st.st_size;
}

// A temporary file beside the log, removed again unless it became the log.
class TempFile {
 public:
  explicit TempFile(const std::string& besideHost) : folder_(Folder::OfFile(besideHost)) {
    std::string name;
    folder_.CreateTemp(BaseName(besideHost) + kTempInfix, 0600, &name).Close();
    path_ = folder_.PathOf(name);
  }
  ~TempFile() {
    if (path_.empty()) return;
    try {
      folder_.Remove(BaseName(path_));
    } catch (const ProgramError&) {
      // Left for the next run's RemoveLeftoverTempFiles.
    }
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }
  void Release() { path_.clear(); }

 private:
  Folder folder_;
  std::string path_;
};

// The file the board writes: a log reached through a symbolic link is replaced where it
// lies, so that the link stays.
std::string ReplaceTarget(const std::string& logHost) {
  struct stat st;
  if (::lstat(logHost.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return logHost;
  char resolved[PATH_MAX];
  if (::realpath(logHost.c_str(), resolved) == nullptr) ThrowErrno(errno, "realpath", logHost);
  return resolved;
}

void KeepModeAndOwner(const UniqueFd& file, const struct stat& old) {
  // The owner can be kept only with the right to give files away; the bits always.
  if (::fchown(file.get(), old.st_uid, old.st_gid) != 0 && errno != EPERM) {
    ThrowErrno(errno, "fchown", file.path());
  }
  if (::fchmod(file.get(), old.st_mode & 07777) != 0) ThrowErrno(errno, "fchmod", file.path());
}

std::string Describe(const ProgramError& error) {
  return error.operation() + ": error " + std::to_string(error.code());
}

// A second name for the old log, made just before the rename, so that whatever the board
// still writes to the old file survives a failure (or a kill) while it is being carried over:
// the file stays on disk as LOG.lorvant-old-XXXXXX until the carry-over is complete. Where the
// filesystem has no hard links (vfat mounts), there is no second name.
class OldLogName {
 public:
  explicit OldLogName(const std::string& target) : folder_(Folder::OfFile(target)) {
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      std::string name = BaseName(target) + ".lorvant-old-" + std::to_string(::getpid()) + "-" +
                         std::to_string(attempt);
      try {
        if (!folder_.Link(BaseName(target), folder_, name)) return;
        path_ = folder_.PathOf(name);
      } catch (const ProgramError& error) {
        if (error.code() != ErrorCodeFromErrno(EEXIST)) return;
      }
    }
  }
  // Called once everything of the old file is in the new log.
  void Remove() {
    if (path_.empty()) return;
    try {
      folder_.Remove(BaseName(path_));
    } catch (const ProgramError&) {
      // The second name stays; the next run sees it.
    }
    path_.clear();
  }

 private:
  Folder folder_;
  std::string path_;
};

// mkstemp fills its six characters from letters and digits only: the old log's second name
// (LOG.lorvant-old-PID-N) never has this form.
bool IsTempFileOf(const std::string& name, const std::string& logName) {
  const std::string prefix = logName + kTempInfix;
  if (name.size() != prefix.size() + kTempUniqueChars || name.compare(0, prefix.size(), prefix))
    return false;
  return std::all_of(name.begin() + prefix.size(), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

void RemoveLeftoverTempFiles(const std::string& logHost) {
  try {
    const std::string target = ReplaceTarget(logHost);
    Folder folder = Folder::OfFile(target);
    for (const std::string& name : folder.List()) {
      // A link at such a name goes as a link.
      if (IsTempFileOf(name, BaseName(target))) folder.Remove(name);
    }
  } catch (const ProgramError&) {
    // Nothing depends on it: the next run tries again.
  }
}

// Waits until the old file has kept its size for two ticks: a node that opened it just
// before the rename writes its line within that time.
int64_t QuietSize(ProgramContext& ctx, const UniqueFd& file) {
  int64_t size = FdSize(file);
  for (int calm = 0; calm < 2;) {
    WaitTicks(ctx, 1);
    const int64_t now = FdSize(file);
    calm = now == size ? calm + 1 : 0;
    size = now;
  }
  return size;
}

// One round of carrying over: what reached the old file beyond carried after the log was
// replaced. Nothing is ever written into the live log, where a node that writes at the size
// it saw on opening would overwrite it: the live log is copied to a private file, the late
// bytes follow, the live log's own growth after that, and the private file is renamed over
// the log. The live log then becomes the old file of the next round.
void CarryOverRound(const std::string& target, UniqueFd& old, int64_t& carried,
                    std::optional<OldLogName>& oldName) {
  UniqueFd live = OpenFd(target, O_RDONLY);
  struct stat liveStat;
  if (::fstat(live.get(), &liveStat) != 0) ThrowErrno(errno, "fstat", target);
  TempFile temp(target);
  UniqueFd out = OpenFd(temp.path(), O_WRONLY | O_APPEND);
  int64_t liveCopied = AppendRange(live, 0, out);
  carried += AppendRange(old, carried, out);
  liveCopied += AppendRange(live, liveCopied, out);
  KeepModeAndOwner(out, liveStat);
  out.Sync();
  std::optional<OldLogName> liveName;
  liveName.emplace(target);
  // The last growth goes in right before the rename, so that the moment in which a node's
  // line can still reach the file being replaced is as short as it can be; those bytes are
  // flushed after the rename, and until then they are on disk in the old file as well.
  liveCopied += AppendRange(live, liveCopied, out);
  RenameFile(temp.path(), target);
  temp.Release();
  out.Sync();
  out.Close();
  SyncDirectory(DirName(target));
  oldName->Remove();
  oldName = std::move(liveName);
  old = std::move(live);
  carried = liveCopied;
}

LogReplaceResult ReplaceLog(ProgramContext& ctx, const std::string& logHost,
                            const std::string& newHost, int64_t scannedBytes) {
  int64_t carried = scannedBytes;
  UniqueFd old;
  std::string target;
  std::optional<OldLogName> oldName;
  try {
    target = ReplaceTarget(logHost);
    old = OpenFd(target, O_RDONLY);
    struct stat oldStat;
    if (::fstat(old.get(), &oldStat) != 0) ThrowErrno(errno, "fstat", target);
    TempFile temp(target);
    int16_t result = 0;
    CopyFile(ctx, newHost, temp.path(), result);
    if (result != 0) return {false, "copy failed"};
    UniqueFd out = OpenFd(temp.path(), O_WRONLY | O_APPEND);
    carried = scannedBytes + AppendRange(old, scannedBytes, out);
    KeepModeAndOwner(out, oldStat);
    out.Sync();
    oldName.emplace(target);
    // As in every round of the carry-over: the last growth right before the rename.
    carried += AppendRange(old, carried, out);
    RenameFile(temp.path(), target);
    temp.Release();
    out.Sync();
    out.Close();
  } catch (const ProgramError& error) {
    if (oldName) oldName->Remove();
    return {false, Describe(error)};
  }
  // The log is replaced: a failure from here on is no longer one of the replacement, and
  // goes to the error handler. What a node wrote to the old file around the rename follows
  // it, in rounds until the old file stays as it was; its second name stays until then.
  Guarded(ctx, [&] {
    SyncDirectory(DirName(target));
    for (int round = 0; round < kMaxCarryOverRounds && QuietSize(ctx, old) > carried; ++round) {
      CarryOverRound(target, old, carried, oldName);
    }
    if (FdSize(old) == carried) oldName->Remove();
    SyncDirectory(DirName(target));
  });
  return {true, ""};
}

}  // namespace lorvant
