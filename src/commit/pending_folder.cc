#include "commit/pending_folder.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>

#include "commit/durable_io.h"
#include "commit/durable_record.h"
#include "system/dos_path.h"
#include "system/folder.h"
#include "system/program_error.h"

namespace lorvant {

namespace {

constexpr const char* kArchiverInputDir = "ZIP";
constexpr const char* kPartSuffix = ".part";
// Never the names of a waiting file, which always ends in ".OLD".
constexpr const char* kArchiveRecord = "ARCHIVE";
constexpr const char* kScannedRecord = "SCANNED";

bool IsRecord(const std::string& name) { return name == kArchiveRecord || name == kScannedRecord; }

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

// Makes the next run folder of kind in the pending folder; returns its name.
std::string NewRunFolder(const Folder& root, const std::string& kind) {
  long next = 1;
  for (const std::string& name : root.List()) {
    if (!RunFolderKind(name).empty()) next = std::max(next, std::stol(name.substr(0, 8)) + 1);
  }
  for (;; ++next) {
    char name[32];
    std::snprintf(name, sizeof name, "%08ld.%.3s", next, kind.c_str());
    if (root.MakeSub(name)) return name;
  }
}

// The pending folder of the home directory at homeHost's place, walked without links.
Folder OpenPendingRoot(const FileHost& files, const std::string& rootHost) {
  return Folder::OfFile(files, rootHost).Sub(BaseName(rootHost));
}

// Removes a run folder that a failed move leaves behind, with the half-copied file and the
// record in it, as long as the purged-lines file has not reached it. Once it has, the run
// folder stays whole, record and all, whatever fails after: the waiting file is never
// without what tells whether its log was replaced.
class RunFolderGuard {
 public:
  RunFolderGuard(const Folder& root, const Folder& run, std::string runName, std::string part)
      : root_(root), run_(run), runName_(std::move(runName)), part_(std::move(part)) {}
  ~RunFolderGuard() {
    if (released_) return;
    try {
      run_.Remove(part_);
      run_.Remove(kScannedRecord);
      root_.RemoveSub(runName_);
    } catch (const ProgramError&) {
      // What stays is tidied by the next FindPending.
    }
  }
  void Release() { released_ = true; }

 private:
  const Folder& root_;
  const Folder& run_;
  std::string runName_, part_;
  bool released_ = false;
};

// Between file systems, or between folders of different owners: a copy flushed to disk,
// renamed into place, and only then the original goes.
void CopyAcross(const Folder& from, const std::string& fromName, const Folder& run,
                const std::string& entryName, RunFolderGuard& guard) {
  std::string part = entryName + kPartSuffix;
  CopyDurably(from, fromName, run, part);
  run.Rename(part, run, entryName);
  guard.Release();
  run.Sync();
  from.Remove(fromName);
}

// A crash while the archiver ran can leave its input beside the pending file: a second link
// (or copy) that goes, or, should the pending file itself be missing, the one to keep.
// Links found there are removed as links.
void RecoverArchiverInput(const Folder& run) {
  if (run.Kind(kArchiverInputDir) == EntryKind::kLink) run.Remove(kArchiverInputDir);
  if (run.Kind(kArchiverInputDir) != EntryKind::kFolder) return;
  Folder input = run.Sub(kArchiverInputDir);
  for (const std::string& name : input.List()) {
    if (input.Kind(name) == EntryKind::kFile && run.Kind(name) == EntryKind::kMissing) {
      input.Rename(name, run, name);
    } else if (input.Kind(name) != EntryKind::kFolder) {
      input.Remove(name);
    }
  }
  run.RemoveSub(kArchiverInputDir);
  run.Sync();
}

// The complete files of a run folder; half-copied ones go (their original was still beside
// the log, which had not been replaced yet), and so do links, which no run makes there.
std::vector<std::string> WaitingFiles(const Folder& run) {
  std::vector<std::string> files;
  for (const std::string& name : run.List()) {
    EntryKind kind = run.Kind(name);
    if (kind == EntryKind::kLink || (kind == EntryKind::kFile && EndsWith(name, kPartSuffix))) {
      run.Remove(name);
    } else if (kind == EntryKind::kFile && !IsRecord(name)) {
      files.push_back(name);
    }
  }
  return files;
}

// A run folder with no file waiting in it: its records tell of nothing any more (a run that
// stopped half-way through its deletions leaves them), and it goes. Whatever else stands in
// it is not ours and stays, and so does the folder.
void RemoveFinishedRunFolder(const Folder& root, const Folder& run, const std::string& name) {
  run.Remove(kArchiveRecord);
  run.Remove(kScannedRecord);
  run.Sync();
  if (!run.List().empty()) return;
  root.RemoveSub(name);
  root.Sync();
}

// The name of a waiting file in the home directory's own form (DOS or native).
std::string ShownName(const ProgramContext& ctx, const std::string& runDir,
                      const std::string& file) {
  const std::string& home = ctx.install.HomeDir;
  // A native home directory is shown as the host spells it, not upper-cased.
  if (IsNativePath(home)) return runDir + "/" + file;
  std::string sep = !home.empty() && home.back() == '/' ? "/" : "\\";
  return home + "PENDING" + sep + BaseName(runDir) + sep + file;
}

// The run folder of a pending file, walked from the home directory without links.
Folder OpenRunFolder(const PendingFile& pending) {
  return OpenPendingRoot(*pending.files, DirName(pending.runDir)).Sub(BaseName(pending.runDir));
}

}  // namespace

std::string PendingRoot(const ProgramContext& ctx) {
  return ResolveDosPath(ctx, ctx.install.HomeDir + "PENDING");
}

void MoveToPending(const ProgramContext& ctx, const std::string& oldHost, const std::string& kind,
                   const ScannedLog& scanned, std::optional<PendingFile>& moved) {
  std::string rootHost = PendingRoot(ctx);
  Folder home = Folder::OfFile(ctx.files, rootHost);
  if (home.MakeSub(BaseName(rootHost))) home.Sync();
  Folder root = home.Sub(BaseName(rootHost));
  Folder from = Folder::OfFile(ctx.files, oldHost);
  const std::string fromName = BaseName(oldHost);
  if (from.Kind(fromName) == EntryKind::kLink) LinkRefused("rename", oldHost);
  PendingFile pending;
  pending.files = &ctx.files;
  std::string runName = NewRunFolder(root, kind);
  Folder run = root.Sub(runName);
  pending.runDir = root.PathOf(runName);
  pending.kind = kind;
  pending.entryName = fromName;
  pending.host = run.PathOf(pending.entryName);
  pending.shown = ShownName(ctx, pending.runDir, pending.entryName);
  RunFolderGuard guard(root, run, runName, pending.entryName + kPartSuffix);
  // On disk before the entries are: a waiting file is never without what tells whether its
  // log was replaced.
  WriteRecord(run, kScannedRecord, ScannedLogText(scanned));
  try {
    from.Rename(fromName, run, pending.entryName);
    guard.Release();
  } catch (const ProgramError& error) {
    if (error.code() != ErrorCodeFromErrno(EXDEV)) throw;
    CopyAcross(from, fromName, run, pending.entryName, guard);
  }
  // From here on the file waits in its run folder beside its record: a failure to flush the
  // folders after this leaves it there for the caller to take back or the next run to judge.
  moved = pending;
  // Whatever was swapped in at the name before the rename: only a regular file may wait.
  if (run.Kind(pending.entryName) != EntryKind::kFile) {
    moved.reset();
    run.Remove(pending.entryName);
    run.Remove(kScannedRecord);
    root.RemoveSub(runName);
    LinkRefused("rename", oldHost);
  }
  run.Sync();
  root.Sync();
  from.Sync();
}

std::vector<PendingFile> FindPending(const ProgramContext& ctx) {
  std::vector<PendingFile> found;
  std::string rootHost = PendingRoot(ctx);
  Folder home = Folder::OfFile(ctx.files, rootHost);
  EntryKind rootKind = home.Kind(BaseName(rootHost));
  if (rootKind == EntryKind::kLink) LinkRefused("open", rootHost);
  if (rootKind != EntryKind::kFolder) return found;
  Folder root = home.Sub(BaseName(rootHost));
  for (const std::string& name : root.List()) {
    std::string kind = RunFolderKind(name);
    if (kind.empty()) continue;  // not ours: left alone
    EntryKind entry = root.Kind(name);
    // A link named like a run folder would have its target's files archived and deleted.
    if (entry == EntryKind::kLink) root.Remove(name);
    if (entry != EntryKind::kFolder) continue;
    Folder run = root.Sub(name);
    RecoverArchiverInput(run);
    std::vector<std::string> files = WaitingFiles(run);
    if (files.empty()) RemoveFinishedRunFolder(root, run, name);
    std::string runDir = root.PathOf(name);
    for (const std::string& file : files)
      found.push_back(
          {run.PathOf(file), runDir, kind, file, ShownName(ctx, runDir, file), &ctx.files});
  }
  return found;
}

std::string ArchiverInputPath(const PendingFile& pending) {
  return pending.runDir + "/" + kArchiverInputDir + "/" + pending.entryName;
}

void MakeArchiverInput(const PendingFile& pending) {
  Folder run = OpenRunFolder(pending);
  if (run.Kind(kArchiverInputDir) == EntryKind::kLink) run.Remove(kArchiverInputDir);
  run.MakeSub(kArchiverInputDir);
  Folder input = run.Sub(kArchiverInputDir);
  input.Remove(pending.entryName);
  // File systems without hard links (vfat, some network mounts): a copy does as well.
  if (!run.Link(pending.entryName, input, pending.entryName)) {
    CopyDurably(run, pending.entryName, input, pending.entryName);
  }
}

Folder OpenArchiverInputFolder(const PendingFile& pending) {
  return OpenRunFolder(pending).Sub(kArchiverInputDir);
}

void RemoveArchiverInput(const PendingFile& pending) {
  Folder run = OpenRunFolder(pending);
  if (run.Kind(kArchiverInputDir) != EntryKind::kFolder) return;
  run.Sub(kArchiverInputDir).Remove(pending.entryName);
  // Whatever else the archiver may have left there is picked up by the next FindPending.
  try {
    run.RemoveSub(kArchiverInputDir);
  } catch (const ProgramError&) {
  }
}

void RecordArchive(const PendingFile& pending, const std::string& archiveName) {
  WriteRecord(OpenRunFolder(pending), kArchiveRecord, archiveName + "\n");
}

std::string RecordedArchive(const PendingFile& pending) {
  const std::string text = ReadRecord(OpenRunFolder(pending), kArchiveRecord);
  const std::size_t end = text.find('\n');
  return end == std::string::npos ? "" : text.substr(0, end);
}

FolderRights RunFolderRights(const PendingFile& pending) { return OpenRunFolder(pending).rights(); }

std::optional<ScannedLog> RecordedScannedLog(const PendingFile& pending) {
  return ParseScannedLog(ReadRecord(OpenRunFolder(pending), kScannedRecord));
}

void ForgetRecordedArchive(const PendingFile& pending) {
  RemoveRecord(OpenRunFolder(pending), kArchiveRecord);
}

void ForgetPendingFile(const PendingFile& pending) {
  RemoveArchiverInput(pending);
  Folder run = OpenRunFolder(pending);
  run.Remove(pending.entryName);
  run.Remove(kArchiveRecord);
  run.Remove(kScannedRecord);
  run.Sync();
  if (run.List().empty()) {
    Folder root = OpenPendingRoot(*pending.files, DirName(pending.runDir));
    root.RemoveSub(BaseName(pending.runDir));
    root.Sync();
  }
}

}  // namespace lorvant
