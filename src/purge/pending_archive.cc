#include "purge/pending_archive.h"

#include <sys/stat.h>

#include <cctype>
#include <vector>

#include "errors/error_handler.h"
#include "errors/guarded_file_ops.h"
#include "purge/archive_name.h"
#include "purge/archiver.h"
#include "purge/durable_io.h"
#include "purge/output.h"
#include "screen/screen.h"
#include "screen/status.h"
#include "system/dos_path.h"
#include "system/process.h"

namespace lorvant {

namespace {

// The archiver's name as the banner shows it: PKZIP when it is PKZIP, else its own name.
std::string ArchiverLabel(const std::vector<std::string>& argv) {
  if (argv.empty()) return "PKZIP";
  std::string base = BaseName(argv.front());
  std::string upper = base;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper == "PKZIP" || upper == "PKZIP.EXE" ? "PKZIP" : base;
}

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
// there with the rights of its owner, as the program itself does there.
// reportFd: the descriptor on which our own lorzip reports what it checked, or -1.
ChildResult RunArchiver(ProgramContext& ctx, const std::vector<std::string>& argv,
                        const PendingFile& pending, const Folder& archiveFolder, int reportFd) {
  Folder input = Guarded(ctx, [&] { return OpenArchiverInputFolder(pending); });
  ChildSetup setup;
  if (reportFd >= 0) {
    setup.inheritedFd = reportFd;
    setup.extraEnv = {"LORZIP_REPORT_FD=" + std::to_string(reportFd)};
  }
  setup.workingFolderFd = archiveFolder.fd();
  setup.umask = Guarded(ctx, [&] { return ArchiverUmask(input, pending.entryName); });
  setup.rights = &archiveFolder.rights();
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

}  // namespace

std::string ArchivePendingFile(ProgramContext& ctx, const PendingFile& pending,
                               const std::string& shownFile) {
  std::string archiveName = ChooseArchiveName(
      ctx.install.HomeDir, ctx.clock->DateText(), pending.kind,
      [&](const std::string& candidate) { return FileExists(ctx.env, candidate) != 0; });
  std::string archiveHost = Guarded(ctx, [&] { return ResolveDosPath(ctx.env, archiveName); });
  // Both named from the archive's folder, where the archiver starts: no folder above it is
  // walked again, so none can be swapped for a link meanwhile.
  Folder archiveFolder = Guarded(ctx, [&] { return Folder::OfFile(archiveHost); });
  std::vector<std::string> argv =
      ArchiverCommand(ctx, BaseName(archiveHost), ArchiverInputFromHome(pending));

  ctx.screen->SavePage();
  StatusLineShow(ctx, "Ziping " + archiveName, 1);
  ShellBanner(ctx, ArchiverLabel(argv) + " -ex -m " + archiveName + " " + shownFile);
  Guarded(ctx, [&] { MakeArchiverInput(pending); });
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
    NotArchived(ctx, result, archiveHost, pending);
  }
  Guarded(ctx, [&] { ForgetPendingFile(pending); });
  return archiveName;
}

void ArchiveAllPending(ProgramContext& ctx) {
  std::vector<PendingFile> waiting = Guarded(ctx, [&] { return FindPending(ctx); });
  for (const PendingFile& pending : waiting) ArchivePendingFile(ctx, pending, pending.shown);
}

}  // namespace lorvant
