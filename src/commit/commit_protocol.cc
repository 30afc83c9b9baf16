#include "commit/commit_protocol.h"

#include <fcntl.h>

#include "commit/archiver.h"
#include "commit/durable_io.h"
#include "commit/log_replace.h"
#include "errors/error_handler.h"
#include "system/dos_path.h"
#include "system/folder.h"
#include "system/program_error.h"
#include "system/trim.h"

namespace lorvant {
namespace {

// The last component of a board's name for a file, as DOS reads it.
std::string LastComponent(const std::string& path) {
  const std::size_t slash = path.find_last_of(IsNativePath(path) ? "/" : "/\\");
  return std::string(
      DosName(std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1)));
}

// The log that the board's name logPath gives now begins with the scanned part; false when
// there is no such file (or its name no longer resolves) or the owner of the run folder may
// not read it. Other failures to read it throw.
bool BoardLogBeginsWith(ProgramContext& ctx, const std::string& logPath,
                        const ContentWitness& scanned, const FolderRights& rights) {
  return Guarded(ctx, [&] {
    try {
      AsFolderOwner as(rights);
      const std::string host = ResolveDosPath(ctx, logPath);
      const File log = File::Open(ctx.files, host, OpenKind::kInput, Access::kRead);
      return BeginsWith(log, scanned);
    } catch (const ProgramError& error) {
      const int code = error.code();
      if (code == kFileNotFound || code == kPathNotFound || code == kPathFileAccessError ||
          code == kBadFileName) {
        return false;
      }
      throw;  // a node's lock (tried again), a device error: nothing can be told yet
    }
  });
}

// The archive a waiting file's run folder records, when it holds the file whole.
std::string RecordedArchiveHolding(ProgramContext& ctx, const PendingFile& pending) {
  const std::string recorded = Guarded(ctx, [&] { return RecordedArchive(pending); });
  if (recorded.empty()) return "";
  try {
    const std::string host = ResolveDosPath(ctx, recorded);
    if (!ArchiveEndsWaiting("", host, pending)) return "";
  } catch (const ProgramError&) {
    return "";  // a name that no longer resolves: archived anew
  }
  return recorded;
}

}  // namespace

bool SameBoardName(const std::string& a, const std::string& b) {
  if (IsNativePath(a) || IsNativePath(b)) return a == b;
  return UpperCase(a) == UpperCase(b);
}

std::string PurgedFileName(const std::string& logPath, const std::string& kind) {
  return kind == "TXT." ? LastComponent(WithExtension(logPath, "OLD"))
                        : LastComponent(logPath) + ".OLD";
}

WaitingVerdict JudgeWaiting(ProgramContext& ctx, const PendingFile& pending,
                            const std::string& ownLogPath) {
  // Forward first: an archive that holds the file whole ends it, whatever else is on disk.
  if (std::string archive = RecordedArchiveHolding(ctx, pending); !archive.empty()) {
    return {WaitingFate::kArchived, archive, ""};
  }
  const std::optional<ScannedLog> record =
      Guarded(ctx, [&] { return RecordedScannedLog(pending); });
  // No record, a torn one, or one whose part is empty: nothing shows the entries elsewhere.
  if (!record || record->scanned.length <= 0) return {};
  // A record that is not of the waiting file's own log tells nothing of it.
  if (UpperCase(PurgedFileName(record->logPath, pending.kind)) != UpperCase(pending.entryName)) {
    return {};
  }
  const FolderRights rights = Guarded(ctx, [&] { return RunFolderRights(pending); });
  if (!BoardLogBeginsWith(ctx, record->logPath, record->scanned, rights)) return {};
  const bool own = !ownLogPath.empty() && SameBoardName(record->logPath, ownLogPath);
  return {own ? WaitingFate::kWithdraw : WaitingFate::kWaitForItsLog, "", record->logPath};
}

bool ArchiveEndsWaiting(const std::string& reportText, const std::string& archiveHost,
                        const PendingFile& pending) {
  return ArchiveHoldsFile(*pending.files, reportText, archiveHost, pending.entryName, pending.host);
}

void MakeArchiveDurable(const FileHost& files, const std::string& archiveHost) {
  SyncPath(files, archiveHost);
  SyncFolder(files, DirName(archiveHost));
}

ScannedLog ScannedLogOf(const PurgeFiles& files, const ContentWitness& scanned) {
  return {files.logPath, files.logHost, files.logIdentity, scanned};
}

std::string TakeBackUnreplaced(const PendingFile& pending, const PurgeFiles& files,
                               const ScannedLog& scanned) {
  bool original = false;
  try {
    if (files.log) {
      const std::string target = ReplaceTarget(*pending.files, files.logHost);
      original = Folder::OfFile(*pending.files, target).StillNames(BaseName(target), *files.log) &&
                 BeginsWith(*files.log, scanned.scanned);
    }
  } catch (const ProgramError&) {
    original = false;
  }
  if (!original) return "the purged entries wait in " + pending.shown + " as well";
  try {
    ForgetPendingFile(pending);
  } catch (const ProgramError& error) {
    return "the purged entries wait in " + pending.shown + " as well (" + error.detail() + ")";
  }
  return "the purged entries stay in the log; the next run purges them";
}

}  // namespace lorvant
