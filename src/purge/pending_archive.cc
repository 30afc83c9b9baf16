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

ChildResult RunArchiver(ProgramContext& ctx, const std::vector<std::string>& argv) {
  Screen& screen = *ctx.screen;
  screen.Show(true);
  if (screen.backend) screen.backend->SuspendForChild();
  ChildResult result = RunChild(argv);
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
  std::vector<std::string> argv = ArchiverCommand(ctx, archiveHost, ArchiverInputPath(pending));

  ctx.screen->SavePage();
  StatusLineShow(ctx, "Ziping " + archiveName, 1);
  ShellBanner(ctx, ArchiverLabel(argv) + " -ex -m " + archiveName + " " + shownFile);
  Guarded(ctx, [&] { MakeArchiverInput(pending); });
  ChildResult result = RunArchiver(ctx, argv);
  ctx.screen->RestorePage();
  ctx.screen->Show(true);

  Guarded(ctx, [&] { RemoveArchiverInput(pending); });
  if (!result.Succeeded() || !ArchiveHoldsCopy(archiveHost, pending.entryName, pending.host)) {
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
