// lorpurge: the entry point. It builds the program context, runs the program and turns its
// end into the exit code; the last screen stays on the terminal.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "app/backend_choice.h"
#include "app/command_line.h"
#include "app/dispatch.h"
#include "app/host_help.h"
#include "app/run_summary.h"
#include "app/syslog_backend.h"
#include "commit/big_file_removal.h"
#include "errors/host_notice.h"
#include "install/text_resource.h"
#include "purge/program_context.h"
#include "screen/screen.h"
#include "screen/word_wrap.h"
#include "system/clock.h"
#include "system/disk.h"
#include "system/exit_codes.h"
#include "system/interrupt.h"
#include "system/program_end.h"
#include "system/program_error.h"
#include "system/system_log.h"
#include "system/version_text.h"

namespace {

std::string ExecutablePath(const char* argv0) {
  std::string path;
  if (lorvant::PosixDiskInstance().ReadLink(lorvant::kHere, "/proc/self/exe", &path) != 0 ||
      path.empty()) {
    return argv0 != nullptr ? argv0 : "";
  }
  return path;
}

std::string CurrentFolder() {
  std::string folder(4096, '\0');
  if (getcwd(folder.data(), folder.size()) == nullptr) return ".";
  return folder.substr(0, folder.find('\0'));
}

int Run(lorvant::ProgramContext& ctx) {
  try {
    return lorvant::ProgramStart(ctx);
  } catch (const lorvant::ProgramEnd& end) {
    ctx.channels.CloseAll();
    if (!end.message.empty()) {
      lorvant::PrintBrokenAtWords(ctx.screen->grid, end.message);
      ctx.screen->Notice(end.message);
    }
    return end.code;
  } catch (const lorvant::ProgramError& error) {
    // Only a failure inside the error handler itself gets here.
    ctx.channels.CloseAll();
    lorvant::HostNotice(
        ctx, std::string(error.what()) + " (error " + std::to_string(error.code()) + ")");
    return error.code();
  } catch (const std::exception& error) {
    ctx.channels.CloseAll();
    lorvant::HostNotice(ctx, std::string("internal error: ") + error.what());
    return lorvant::kInternalError;
  }
}

// A refusal before the run starts, on standard error and, with --syslog, in the system log.
void RefuseBeforeTheRun(const lorvant::HostOptions& options, lorvant::SystemLog& systemLog,
                        const std::string& why) {
  std::fprintf(stderr, "lorpurge: %s (try lorpurge --help)\n", why.c_str());
  if (options.syslog) systemLog.Write(lorvant::LogPriority::kError, why);
}

}  // namespace

int main(int argc, char** argv) {
  const lorvant::HostOptions options = lorvant::ReadHostOptions(argc, argv);
  if (options.help || options.version) {
    const std::string text =
        options.help ? std::string(lorvant::HostHelpText()) : lorvant::VersionText("lorpurge");
    std::fputs(text.c_str(), stdout);
    return lorvant::kExitNothingDone;
  }
  lorvant::SystemLog systemLog;
  if (options.syslog) systemLog.Open();
  if (!options.fault.empty()) {
    RefuseBeforeTheRun(options, systemLog, options.fault);
    lorvant::SystemClock clock;
    lorvant::ProgramContext ctx;
    ctx.env = lorvant::WithAbsolutePaths(lorvant::Environment::FromProcess(), CurrentFolder());
    ctx.clock = &clock;
    ctx.mode.dryRun = options.mode.dryRun;
    lorvant::LogRefusedOption(ctx, "Option refused: " + options.fault,
                              std::vector<std::string>(argv + 1, argv + argc));
    lorvant::FlushHostNotices(ctx);
    return lorvant::kExitUsage;
  }
  const std::string tail = lorvant::CommandTailFromWords(options.commandWords);
  const std::string conflict = lorvant::OptionConflict(options, tail);
  if (!conflict.empty()) {
    RefuseBeforeTheRun(options, systemLog, conflict);
    return lorvant::kExitUsage;
  }
  // A purge must run to its end even when whoever reads its account (a pipe to head, a mail
  // that gives up) goes away: a write to a closed pipe then fails instead of killing it. The
  // archiver inherits this, so that its own report cannot cost the archive either.
  std::signal(SIGPIPE, SIG_IGN);
  // Before the terminal is set up, so that ncurses leaves these signals to the program.
  lorvant::InstallInterruptHandlers();
  lorvant::SystemClock clock;
  // A list of what goes is text to read or page through: it asks for the account.
  auto backend = lorvant::ChooseBackend(lorvant::Environment::FromProcess(), options.mode.list);
  std::unique_ptr<lorvant::ScreenBackend> logged;
  if (options.syslog) {
    logged = std::make_unique<lorvant::SyslogBackend>(
        *backend, [&systemLog](lorvant::LogPriority priority, std::string_view line) {
          systemLog.Write(priority, line);
        });
  }
  lorvant::ScreenBackend& shown = logged ? *logged : *backend;
  lorvant::Screen screen;
  screen.backend = &shown;

  // Relative paths in LORVANT and LORVANT_DRIVES are the current folder's, as given.
  lorvant::MakeProcessPathsAbsolute();
  lorvant::ProgramContext ctx;
  ctx.env = lorvant::Environment::FromProcess();
  ctx.clock = &clock;
  ctx.run.startDate = clock.DateText();
  ctx.run.startTime = clock.TimeText();
  ctx.screen = &screen;
  ctx.mode = options.mode;
  ctx.commandTail = tail;
  ctx.programPath = ExecutablePath(argc > 0 ? argv[0] : nullptr);
  lorvant::ConnectTextResource(ctx);

  const int code = Run(ctx);
  shown.Finish(screen.grid);
  if (!ctx.accountGiven) shown.Summary(lorvant::SummaryLine(ctx, code));
  lorvant::FlushHostNotices(ctx);
  // The big files removed on the way are freed by now, or here, after the totals.
  ctx.files.WaitForBackgroundReleases();
  return code;
}
