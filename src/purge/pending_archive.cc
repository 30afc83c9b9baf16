#include "purge/pending_archive.h"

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

ChildResult RunArchiver(ProgramContext& ctx, const std::vector<std::string>& argv,
                        const ChildSetup& setup) {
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

void ArchivePendingFile(ProgramContext& ctx, const PendingFile& pending,
                        const std::string& shownFile) {
  std::string archiveName = ChooseArchiveName(
      ctx.install.HomeDir, ctx.clock->DateText(), pending.kind,
      [&](const std::string& candidate) { return FileExists(ctx.env, candidate) != 0; });
  std::string archiveHost = Guarded(ctx, [&] { return ResolveDosPath(ctx.env, archiveName); });
  std::vector<std::string> argv = ArchiverCommand(ctx, archiveHost, ArchiverInputPath(pending));

  ctx.screen->SavePage();
  StatusLineShow(ctx, "Ziping " + archiveName, 1);
  ShellBanner(ctx, ArchiverLabel(argv) + " -ex -m " + archiveName + " " + shownFile);
  Guarded(ctx, [&] { MakeArchiverInput(pending); });
  // Our own lorzip reports what it checked, so that its archive is not inflated twice; the
  // report is asked of it alone, and any other archiver's archive is checked in full here.
  ChildReport report;
  ChildSetup setup;
  bool ownLorzip = !argv[0].empty() && argv[0] == OwnLorzip(ctx);
  if (ownLorzip && report.fd() >= 0) {
    setup.inheritedFd = report.fd();
    setup.extraEnv = {"LORZIP_REPORT_FD=" + std::to_string(report.fd())};
  }
  ChildResult result = RunArchiver(ctx, argv, setup);
  ctx.screen->RestorePage();
  ctx.screen->Show(true);

  Guarded(ctx, [&] { RemoveArchiverInput(pending); });
  std::string checked = ownLorzip ? report.Read() : "";
  if (!result.Succeeded() ||
      !ArchiveHoldsFile(checked, archiveHost, pending.entryName, pending.host)) {
    NotArchived(ctx, result, archiveHost, pending);
  }
  Guarded(ctx, [&] { ForgetPendingFile(pending); });
}

void ArchiveAllPending(ProgramContext& ctx) {
  std::vector<PendingFile> waiting = Guarded(ctx, [&] { return FindPending(ctx); });
  for (const PendingFile& pending : waiting) ArchivePendingFile(ctx, pending, pending.shown);
}

}  // namespace lorvant
