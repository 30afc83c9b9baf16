#include "commit/pending_archive.h"

#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <regex>
#include <vector>

#include "archive/archive_name.h"
#include "commit/archiver.h"
#include "commit/commit_protocol.h"
#include "commit/durable_io.h"
#include "commit/shell_banner.h"
#include "errors/error_handler.h"
#include "errors/orderly_stop.h"
#include "errors/quiet_file_ops.h"
#include "screen/screen.h"
#include "screen/status.h"
#include "system/dos_path.h"
#include "system/exit_codes.h"
#include "system/interrupt.h"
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

// The archive named from the archiver's input folder, where the archiver starts: as many
// "../" as that folder lies below the home directory (../../../1223TXT.001), so that no
// folder above the home directory is walked, nor any name resolved again from the root.
std::string ArchiveFromInputFolder(const PendingFile& pending, const std::string& archiveBase) {
  const std::string fromHome = ArchiverInputFromHome(pending);
  std::string_view input = fromHome;
  while (input.starts_with("./")) input.remove_prefix(2);
  std::string up;
  for (char c : input) {
    if (c == '/') up += "../";
  }
  return up + archiveBase;
}

// The umask under which the archiver makes a new archive with no permission bit that the
// pending file (and so the log it came from) lacks.
int ArchiverUmask(const Folder& input, const std::string& name) {
  const mode_t own = ::umask(0);
  ::umask(own);
  return static_cast<int>((own | ~input.Stat(name).st_mode) & 0777);
}

// The archiver starts in the held folder of its input (PENDING/00000001.TXT/ZIP), so that the
// file it is given is the bare name that it stores, and writes the archive in the home
// directory with the rights of that folder's owner, as the program itself does there. It
// works under the purge lock: it keeps the lock's open file description, so a run started
// while it still works waits for it. It runs in a process group of its own, which is killed
// when the program dies, so that neither it nor a child of its (an archiver that is a script)
// works on alone (the next run archives the file again, or finds it archived); a stop signal
// noted while it works stops the group at once (kStopped). Its standard error passes through
// the program, which keeps the last line for the error log.
// reportFd: the descriptor on which our own lorzip reports what it checked, or -1.
ChildResult RunArchiver(ProgramContext& ctx, const std::vector<std::string>& argv,
                        const PendingFile& pending, const Folder& archiveFolder, int reportFd) {
  Folder input = Guarded(ctx, [&] { return OpenArchiverInputFolder(pending); });
  ChildSetup setup;
  if (reportFd >= 0) {
    setup.keptFds.push_back(reportFd);
    setup.extraEnv = {"LORZIP_REPORT_FD=" + std::to_string(reportFd)};
  }
  setup.workingFolderFd = input.fd();
  setup.umask = Guarded(ctx, [&] { return ArchiverUmask(input, pending.entryName); });
  setup.rights = &archiveFolder.rights();
  if (ctx.purgeLock.held()) setup.keptFds.push_back(ctx.purgeLock.fd());
  setup.dieWithProgram = true;
  setup.ownProcessGroup = true;
  setup.keepLastErrorLine = true;
  setup.stopWanted = [&ctx] { return StopAsked(ctx); };
  Screen& screen = *ctx.screen;
  screen.Show(true);
  if (screen.backend) screen.backend->SuspendForChild();
  ChildResult result = RunChild(argv, setup);
  if (screen.backend) screen.backend->ResumeAfterChild();
  return result;
}

// The error box and entry of exit 21: what failed, and why in words: the archiver's own last
// line of standard error (lorzip's reason, or whatever a third-party archiver said last).
[[noreturn]] void NotArchived(ProgramContext& ctx, const ChildResult& result,
                              const std::string& program, const std::string& archiveHost,
                              const std::string& archiveShown, const PendingFile& pending) {
  if (result.Succeeded()) {
    FailAndEnd(ctx, kExitNotArchived, "Archive check failed: " + BaseName(archiveHost),
               pending.shown,
               archiveShown + " does not hold " + pending.entryName + " byte for byte");
  }
  // Never started: the program as it was looked for (PKZIP on PATH, or the lorzip beside
  // lorpurge) and why the host would not start it.
  if (result.kind == ChildResult::Kind::kSpawnFailed) {
    FailAndEnd(ctx, kExitNotArchived, "Archiver failed: could not start " + program, pending.shown,
               "start " + program + ": " + std::strerror(result.status));
  }
  std::string cause = result.lastErrorLine;
  if (cause.empty()) cause = "the archiver said nothing on its standard error";
  FailAndEnd(ctx, kExitNotArchived, "Archiver failed: " + result.Describe(), pending.shown,
             "archiver: " + cause);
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
  if (FileExists(ctx, name) != 0) return true;
  try {
    const std::string host = ResolveDosPath(ctx, name);
    return Folder::OfFile(ctx.files, host).Kind(BaseName(host)) != EntryKind::kMissing;
  } catch (const ProgramError&) {
    return false;  // the archiver meets the same failure and reports it
  }
}

// The archive holds the waiting file whole, so the waiting copy goes; the archive is made
// durable first, so that a power cut cannot take it back while the copy is gone.
void EndWaiting(ProgramContext& ctx, const PendingFile& pending, const std::string& archiveHost) {
  Guarded(ctx, [&] {
    MakeArchiveDurable(ctx.files, archiveHost);
    ForgetPendingFile(pending);
  });
}

// An archiver that reported a failure, or died, although its archive holds the waiting file
// whole: the purge stands (its entries are archived), and the warning says what the archiver
// said, in the account and in LORVANT.ERR; the exit code stays 10.
void WarnArchiverFailedButArchived(ProgramContext& ctx, const ChildResult& result,
                                   const std::string& archiveShown, const PendingFile& pending) {
  const std::string message = "Warning: the archiver failed (" + result.Describe() +
                              "), but its archive holds the purged entries whole";
  const std::string what =
      archiveShown + " holds " + pending.entryName + " (CRC and size checked, every byte compared)";
  std::vector<std::string> details = {what};
  if (!result.lastErrorLine.empty()) details.push_back("archiver: " + result.lastErrorLine);
  ctx.screen->Report(message);
  ctx.screen->Report(what);
  LogOrderlyStop(ctx, message, details);
}

}  // namespace

void RemoveArchiverLeftovers(ProgramContext& ctx) {
  try {
    const std::string& home = ctx.install.HomeDir;
    Folder folder = Folder::Open(ctx.files, home.empty() ? "." : ResolveDosPath(ctx, home));
    for (const std::string& name : folder.List()) {
      if (IsLorzipTemporary(name)) folder.Remove(name);
    }
  } catch (const ProgramError&) {
    // Nothing depends on it: the next run tries again.
  }
}

std::string ArchivePendingFile(ProgramContext& ctx, const PendingFile& pending) {
  std::string archiveName = ChooseArchiveName(
      ctx.install.HomeDir, ctx.clock->DateText(), pending.kind,
      [&](const std::string& candidate) { return ArchiveNameTaken(ctx, candidate); });
  std::string archiveHost = Guarded(ctx, [&] { return ResolveDosPath(ctx, archiveName); });
  // Both named from the input's folder, where the archiver starts: the file by its bare name,
  // which is the entry's name, and the archive up from there to the home directory; no folder
  // above it is walked again, so none can be swapped for a link meanwhile.
  Folder archiveFolder = Guarded(ctx, [&] { return Folder::OfFile(ctx.files, archiveHost); });
  std::vector<std::string> argv = ArchiverCommand(
      ctx, ArchiveFromInputFolder(pending, BaseName(archiveHost)), pending.entryName);

  ctx.screen->SavePage();
  StatusLineShow(ctx, "Ziping " + ShownPath(archiveName, archiveHost), 1);
  // What really runs, and where: its names are those of the archive's folder.
  ShellBanner(*ctx.screen,
              ShownCommandLine(argv) + "   (in " +
                  DirName(archiveFolder.path() + "/" + ArchiverInputFromHome(pending)) + ")");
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
  // Stopped by a signal (or killed by it with us): the file waits, with the record of its
  // archive, for the next run, which finds that archive whole or archives the file anew.
  if (result.kind == ChildResult::Kind::kStopped || !result.Succeeded()) InterruptPoint(ctx);
  // Whatever the archiver's exit status: the archive it was given decides. One that holds the
  // waiting file whole ends it as after a success.
  const std::string checked = ownLorzip ? report.Read() : "";
  const std::string archiveShown = ShownPath(archiveName, archiveHost);
  if (!ArchiveEndsWaiting(checked, archiveHost, pending)) {
    Guarded(ctx, [&] { ForgetRecordedArchive(pending); });
    NotArchived(ctx, result, argv[0], archiveHost, archiveShown, pending);
  }
  EndWaiting(ctx, pending, archiveHost);
  if (!result.Succeeded()) WarnArchiverFailedButArchived(ctx, result, archiveShown, pending);
  return archiveShown;
}

void ArchiveAllPending(ProgramContext& ctx, const std::string& ownLogPath) {
  std::vector<PendingFile> waiting = Guarded(ctx, [&] { return FindPending(ctx); });
  for (const PendingFile& pending : waiting) {
    InterruptPoint(ctx);
    const WaitingVerdict verdict = JudgeWaiting(ctx, pending, ownLogPath);
    switch (verdict.fate) {
      case WaitingFate::kArchived: {
        const std::string host = Guarded(ctx, [&] { return ResolveDosPath(ctx, verdict.archive); });
        EndWaiting(ctx, pending, host);
        ctx.screen->Report("Archived before: " + pending.shown + " (" +
                           ShownPath(verdict.archive, host) + " holds it whole)");
        break;
      }
      case WaitingFate::kWithdraw:
        Guarded(ctx, [&] { ForgetPendingFile(pending); });
        ctx.screen->Report("Withdrawn from PENDING: " + pending.shown +
                           " (its entries are still in " + verdict.log +
                           ", which was not replaced)");
        break;
      case WaitingFate::kWaitForItsLog:
        ctx.screen->Report("Left in PENDING: " + pending.shown + " (its entries are still in " +
                           verdict.log + "; a purge of that log takes them back)");
        break;
      case WaitingFate::kArchive:
        ArchivePendingFile(ctx, pending);
        break;
    }
  }
}

}  // namespace lorvant
