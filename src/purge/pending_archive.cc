#include "purge/pending_archive.h"

#include <sys/stat.h>

#include <cctype>
#include <regex>
#include <vector>

#include "errors/error_handler.h"
#include "errors/guarded_file_ops.h"
#include "purge/archive_name.h"
#include "purge/archiver.h"
#include "purge/durable_io.h"
#include "purge/output.h"
#include "purge/shell_banner.h"
#include "screen/screen.h"
#include "screen/status.h"
#include "system/dos_path.h"
#include "system/process.h"
#include "system/program_error.h"

namespace lorvant {

namespace {

// The archiver's input named from the home directory: PENDING/00000001.TXT/ZIP/DOWNLOAD.OLD.
std::string ArchiverInputFromHome(const PendingFile& pending) {
  std::string input = ArchiverInputPath(pending);
  std::string home = DirName(DirName(pending.runDir));
  if (home == ".") return input;
  return input.substr(home == "/" ? 1 : home.size() + 1);
}

// The umask under which the archiver makes a new archive with no permission bit that the
// pending file (and so the log it came from) lacks.
int ArchiverUmask(const Folder& input, const std::string& name) {
  const mode_t own = ::umask(0);
  ::umask(own);
  return static_cast<int>((own | ~input.Stat(name).st_mode) & 0777);
}

// The archiver starts in the held folder of the archive (the home directory) and writes
// there with the rights of its owner, as the program itself does there. It works under the
// purge lock: it keeps the lock's open file description, so a run started while it still
// works waits for it, and it is killed when the program dies, so that it never works on
// alone (the next run archives the file again, or finds it archived).
// reportFd: the descriptor on which our own lorzip reports what it checked, or -1.
ChildResult RunArchiver(ProgramContext& ctx, const std::vector<std::string>& argv,
                        const PendingFile& pending, const Folder& archiveFolder, int reportFd) {
  Folder input = Guarded(ctx, [&] { return OpenArchiverInputFolder(pending); });
  ChildSetup setup;
  if (reportFd >= 0) {
    setup.keptFds.push_back(reportFd);
    setup.extraEnv = {"LORZIP_REPORT_FD=" + std::to_string(reportFd)};
  }
  setup.workingFolderFd = archiveFolder.fd();
  setup.umask = Guarded(ctx, [&] { return ArchiverUmask(input, pending.entryName); });
  setup.rights = &archiveFolder.rights();
  if (ctx.purgeLock.held()) setup.keptFds.push_back(ctx.purgeLock.fd());
  setup.dieWithProgram = true;
  Screen& screen = *ctx.screen;
  screen.Show(true);
  if (screen.backend) screen.backend->SuspendForChild();
  ChildResult result = RunChild(argv, setup);
  if (screen.backend) screen.backend->ResumeAfterChild();
  return result;
}

[[noreturn]] void NotArchived(ProgramContext& ctx, const ChildResult& result,
                              const std::string& archiveHost, const PendingFile& pending) {
  std::string line1 = result.Succeeded() ? "Archive check failed: " + BaseName(archiveHost)
                                         : "Archiver failed: " + result.Describe();
  FailAndEnd(ctx, kExitNotArchived, line1, pending.shown);
}

// The archive recorded for the pending file when it holds the file byte for byte (a run
// that died after its archiver had written the archive, before it could delete the pending
// file), else "".
std::string ArchivedBefore(ProgramContext& ctx, const PendingFile& pending) {
  const std::string recorded = Guarded(ctx, [&] { return RecordedArchive(pending); });
  if (recorded.empty()) return "";
  try {
    const std::string host = ResolveDosPath(ctx.env, recorded);
    return ArchiveHoldsCopy(host, pending.entryName, pending.host) ? recorded : "";
  } catch (const ProgramError&) {
    return "";  // a name that no longer resolves: archived anew
  }
}

// lorzip's temporary archives: ARCHIVE.XXXXXX, and libzip's own beside that one.
bool IsLorzipTemporary(const std::string& name) {
  static const std::regex kTemporary("[0-9]{4}(TXT|LOG)\\.[0-9]{3}(\\.[A-Za-z0-9]{6}){1,2}");
  return std::regex_match(name, kTemporary);
}

// A name is taken when anything stands there, not only a file: lorzip refuses a link or a
// folder at the archive's name, so one planted there would otherwise hold the purged entries
// in PENDING run after run.
bool ArchiveNameTaken(ProgramContext& ctx, const std::string& name) {
  if (FileExists(ctx.env, name) != 0) return true;
  try {
    const std::string host = ResolveDosPath(ctx.env, name);
    return Folder::OfFile(host).Kind(BaseName(host)) != EntryKind::kMissing;
  } catch (const ProgramError&) {
    return false;  // the archiver meets the same failure and reports it
  }
}

}  // namespace

void RemoveArchiverLeftovers(ProgramContext& ctx) {
  try {
    const std::string& home = ctx.install.HomeDir;
    Folder folder = Folder::Open(home.empty() ? "." : ResolveDosPath(ctx.env, home));
    for (const std::string& name : folder.List()) {
      if (IsLorzipTemporary(name)) folder.Remove(name);
    }
  } catch (const ProgramError&) {
    // Nothing depends on it: the next run tries again.
  }
}

std::string ArchivePendingFile(ProgramContext& ctx, const PendingFile& pending) {
  if (std::string archived = ArchivedBefore(ctx, pending); !archived.empty()) {
    Guarded(ctx, [&] { ForgetPendingFile(pending); });
    return archived;
  }
  std::string archiveName = ChooseArchiveName(
      ctx.install.HomeDir, ctx.clock->DateText(), pending.kind,
      [&](const std::string& candidate) { return ArchiveNameTaken(ctx, candidate); });
  std::string archiveHost = Guarded(ctx, [&] { return ResolveDosPath(ctx.env, archiveName); });
  // Both named from the archive's folder, where the archiver starts: no folder above it is
  // walked again, so none can be swapped for a link meanwhile.
  Folder archiveFolder = Guarded(ctx, [&] { return Folder::OfFile(archiveHost); });
  std::vector<std::string> argv =
      ArchiverCommand(ctx, BaseName(archiveHost), ArchiverInputFromHome(pending));

  ctx.screen->SavePage();
  StatusLineShow(ctx, "Ziping " + ShownPath(archiveName, archiveHost), 1);
  // What really runs, and where: its names are those of the archive's folder.
  ShellBanner(ctx, ShownCommandLine(argv) + "   (in " + archiveFolder.path() + ")");
  Guarded(ctx, [&] {
    RecordArchive(pending, archiveName);
    MakeArchiverInput(pending);
  });
  // Our own lorzip reports what it checked, so that its archive is not inflated twice; the
  // report is asked of it alone, and any other archiver's archive is checked in full here.
  ChildReport report;
  bool ownLorzip = !argv[0].empty() && argv[0] == OwnLorzip(ctx);
  ChildResult result = RunArchiver(ctx, argv, pending, archiveFolder, ownLorzip ? report.fd() : -1);
  ctx.screen->RestorePage();
  ctx.screen->Show(true);

  Guarded(ctx, [&] { RemoveArchiverInput(pending); });
  std::string checked = ownLorzip ? report.Read() : "";
  if (!result.Succeeded() ||
      !ArchiveHoldsFile(checked, archiveHost, pending.entryName, pending.host)) {
    Guarded(ctx, [&] { ForgetRecordedArchive(pending); });
    NotArchived(ctx, result, archiveHost, pending);
  }
  Guarded(ctx, [&] { ForgetPendingFile(pending); });
  return ShownPath(archiveName, archiveHost);
}

void ArchiveAllPending(ProgramContext& ctx) {
  std::vector<PendingFile> waiting = Guarded(ctx, [&] { return FindPending(ctx); });
  for (const PendingFile& pending : waiting) ArchivePendingFile(ctx, pending);
}

}  // namespace lorvant
