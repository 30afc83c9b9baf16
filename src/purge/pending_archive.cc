#include "purge/pending_archive.h"

#include <cctype>
#include <regex>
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
#include "system/program_error.h"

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

// The archiver works under the purge lock: it keeps the lock's open file description, so a
// run started while it still works waits for it, and it is killed when the program dies, so
// that it never works on alone (the next run archives the file again, or finds it archived).
ChildResult RunArchiver(ProgramContext& ctx, const std::vector<std::string>& argv) {
  Screen& screen = *ctx.screen;
  screen.Show(true);
  if (screen.backend) screen.backend->SuspendForChild();
  ChildTies ties;
  if (ctx.purgeLock.held()) ties.inheritedFds.push_back(ctx.purgeLock.fd());
  ties.dieWithProgram = true;
  ChildResult result = RunChild(argv, ties);
  if (screen.backend) screen.backend->ResumeAfterChild();
  return result;
}

[[noreturn]] void NotArchived(ProgramContext& ctx, const ChildResult& result,
                              const std::string& archiveHost, const PendingFile& pending) {
  std::string line1 = result.Succeeded() ? "Archive check failed: " + BaseName(archiveHost)
                                         : "Archiver failed: " + result.Describe();
  FailAndEnd(ctx, kExitNotArchived, line1, pending.shown);
}

// True when the archive recorded for the pending file holds it: a run that died after its
// archiver had written the archive, before it could delete the pending file.
bool AlreadyArchived(ProgramContext& ctx, const PendingFile& pending) {
  const std::string recorded = Guarded(ctx, [&] { return RecordedArchive(pending); });
  if (recorded.empty()) return false;
  try {
    return ArchiveHoldsCopy(ResolveDosPath(ctx.env, recorded), pending.entryName, pending.host);
  } catch (const ProgramError&) {
    return false;  // a name that no longer resolves: archived anew
  }
}

// lorzip's temporary archives: ARCHIVE.XXXXXX, and libzip's own beside that one.
bool IsLorzipTemporary(const std::string& name) {
  static const std::regex kTemporary("[0-9]{4}(TXT|LOG)\\.[0-9]{3}(\\.[A-Za-z0-9]{6}){1,2}");
  return std::regex_match(name, kTemporary);
}

}  // namespace

void RemoveArchiverLeftovers(ProgramContext& ctx) {
  try {
    const std::string& home = ctx.install.HomeDir;
    const std::string folder = home.empty() ? "." : ResolveDosPath(ctx.env, home);
    for (const std::string& name : ListDirectory(folder)) {
      if (IsLorzipTemporary(name)) RemoveFile(folder + "/" + name);
    }
  } catch (const ProgramError&) {
    // Nothing depends on it: the next run tries again.
  }
}

void ArchivePendingFile(ProgramContext& ctx, const PendingFile& pending,
                        const std::string& shownFile) {
  if (AlreadyArchived(ctx, pending)) {
    Guarded(ctx, [&] { ForgetPendingFile(pending); });
    return;
  }
  std::string archiveName = ChooseArchiveName(
      ctx.install.HomeDir, ctx.clock->DateText(), pending.kind,
      [&](const std::string& candidate) { return FileExists(ctx.env, candidate) != 0; });
  std::string archiveHost = Guarded(ctx, [&] { return ResolveDosPath(ctx.env, archiveName); });
  std::vector<std::string> argv = ArchiverCommand(ctx, archiveHost, ArchiverInputPath(pending));

  ctx.screen->SavePage();
  StatusLineShow(ctx, "Ziping " + archiveName, 1);
  ShellBanner(ctx, ArchiverLabel(argv) + " -ex -m " + archiveName + " " + shownFile);
  Guarded(ctx, [&] {
    RecordArchive(pending, archiveName);
    MakeArchiverInput(pending);
  });
  ChildResult result = RunArchiver(ctx, argv);
  ctx.screen->RestorePage();
  ctx.screen->Show(true);

  Guarded(ctx, [&] { RemoveArchiverInput(pending); });
  if (!result.Succeeded() || !ArchiveHoldsCopy(archiveHost, pending.entryName, pending.host)) {
    Guarded(ctx, [&] { ForgetRecordedArchive(pending); });
    NotArchived(ctx, result, archiveHost, pending);
  }
  Guarded(ctx, [&] { ForgetPendingFile(pending); });
}

void ArchiveAllPending(ProgramContext& ctx) {
  std::vector<PendingFile> waiting = Guarded(ctx, [&] { return FindPending(ctx); });
  for (const PendingFile& pending : waiting) ArchivePendingFile(ctx, pending, pending.shown);
}

}  // namespace lorvant
