#include "app/dispatch.h"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

#include "app/help.h"
#include "app/run_summary.h"
#include "board/board_config.h"
#include "board/board_survey.h"
#include "calendar/date.h"
#include "commit/interrupted_purge.h"
#include "commit/log_replace.h"
#include "commit/output.h"
#include "errors/error_handler.h"
#include "errors/host_notice.h"
#include "errors/orderly_stop.h"
#include "errors/quiet_file_ops.h"
#include "install/home_dir.h"
#include "install/install_files.h"
#include "install/options.h"
#include "install/text_resource.h"
#include "purge/engine.h"
#include "purge/purge_arguments.h"
#include "restore/restore.h"
#include "scan/caller_purge.h"
#include "scan/download_purge.h"
#include "screen/palette.h"
#include "screen/screen.h"
#include "screen/ticks.h"
#include "screen/word_wrap.h"
#include "system/dos_path.h"
#include "system/error_sites.h"
#include "system/exit_codes.h"
#include "system/folder.h"
#include "system/interrupt.h"
#include "system/probes.h"
#include "system/program_end.h"
#include "system/read_only_disk.h"
#include "system/trim.h"

namespace lorvant {
namespace {

constexpr std::size_t kKeywordLength = 8;

constexpr std::array<CommandRow, 5> kCommands{{
    {"TEXTDAYS", LogEngine::kDownloadList, PurgeMode::kByDays},
    {"TEXTNAME", LogEngine::kDownloadList, PurgeMode::kByName},
    {"TEXTFILE", LogEngine::kDownloadList, PurgeMode::kByFile},
    {"CALLDAYS", LogEngine::kCallerLog, PurgeMode::kByDays},
    {"CALLNAME", LogEngine::kCallerLog, PurgeMode::kByName},
}};

// The one place where a matched command reaches its engine: the text after the switch
// character (not trimmed) and the mode of its row.
EngineResult RunEngine(ProgramContext& ctx, const CommandRow& row, const std::string& commandText) {
  if (row.engine == LogEngine::kDownloadList) {
    return PurgeDownloadList(ctx, commandText, row.mode);
  }
  return PurgeCallerLog(ctx, commandText, ctx.board.NodeNumber, row.mode);
}

void ScreenSetUp(ProgramContext& ctx) {
  Grid& grid = ctx.screen->grid;
  grid.Color(kBlack, kBlack);
  grid.Clear();
  grid.Locate(1, 1);
  grid.Color(kWhite, kBlack);
  grid.Print("Initalizing...", true);
}

// On Linux file sharing means that a lock can be taken in the home directory.
SharingProbe ProbeHomeDirectory(ProgramContext& ctx) {
  const std::string home = ctx.install.HomeDir.empty() ? std::string(".") : ctx.install.HomeDir;
  const std::string hostDir = Guarded(ctx, [&] { return ResolveDosPath(ctx, home); });
  // A dry run changes nothing on disk, not even the lock file.
  return ProbeSharing(ctx.files, hostDir, !ctx.mode.dryRun);
}

// The host grants no locks at all: the sharing message as it always read, then what the
// host said and how to run all the same.
[[noreturn]] void SharingMissing(ProgramContext& ctx, const SharingProbe& probe) {
  Grid& grid = ctx.screen->grid;
  grid.Color(kWhite, kBlack);
  grid.Clear();
  ctx.channels.CloseAll();
  Sound(ctx, 1000, 1);
  const std::string text = "DOS Share / Novell not detected.  See Lorvant.doc for information.";
  const std::string why = "The host grants no locks in " + HomeShown(ctx) + ": " + probe.cause;
  const std::string how = "With NS in LORVANT (LORVANT=\"...;NS\") a purge runs without its lock.";
  for (const std::string& line : {text, why, how}) {
    grid.Print(line, true);
    ctx.screen->Notice(line);
  }
  EndOrderlyStop(ctx, kExitInstallation, text, {why, "host path: " + probe.lockFile});
}

// Without NS the purge needs locks; a lock file that cannot be made stops any purge.
void CheckSharing(ProgramContext& ctx) {
  if (ctx.install.SkipShareCheck || NetWareShellPresent() != 0) return;
  const SharingProbe probe = ProbeHomeDirectory(ctx);
  switch (probe.kind) {
    case SharingProbe::Kind::kPresent:
      return;
    case SharingProbe::Kind::kNoLocks:
      SharingMissing(ctx, probe);
    case SharingProbe::Kind::kNoLockFile:
      LockFileStop(ctx, probe.lockFile, probe.cause);
  }
}

// ---- --all-nodes ---------------------------------------------------------------------------

// The command as given with node's number in its node field ("/CallDays:1:30" for node 3
// is "/CallDays:3:30").
std::string CommandForNode(const std::string& tail, int node) {
  const std::size_t first = tail.find(':');
  const std::size_t second = first == std::string::npos ? first : tail.find(':', first + 1);
  if (second == std::string::npos) return tail;  // the engine rejects it as it is
  return tail.substr(0, first + 1) + std::to_string(node) + tail.substr(second);
}

// What stays of the run from one node to the next: the start, the lock, the installation.
void StartNode(ProgramContext& ctx, int node, const std::string& command) {
  RunRecord run;
  run.startDate = ctx.run.startDate;
  run.startTime = ctx.run.startTime;
  run.command = command;
  ctx.run = std::move(run);
  ctx.progress = PurgeProgress{};
  ctx.err.ErrorText = {};
  ctx.err.ErrorCause.clear();
  ctx.channels.CloseAll();
  ctx.screen->panels.PanelsInit();
  ctx.screen->grid.Color(kWhite, kBlack);
  ctx.screen->grid.Clear();
  ctx.screen->Report("Node " + std::to_string(node) + ": " + command);
}

// One node's purge to its end: its exit code, or the outcome of an early stop.
int PurgeNode(ProgramContext& ctx, const CommandRow& row, const std::string& command,
              std::optional<EngineOutcome>& outcome) {
  try {
    try {
      const EngineResult result = RunEngine(ctx, row, NormaliseCommandTail(command));
      outcome = result.stop;
      return result.exitCode;
    } catch (const ProgramError& error) {
      UnguardedFailure(ctx, error);
    }
  } catch (const ProgramEnd& end) {
    if (!end.message.empty()) {
      PrintBrokenAtWords(ctx.screen->grid, end.message);
      ctx.screen->Report(end.message);
    }
    return end.code;
  }
}

// The logs the nodes before purged, by the file each is (its device and inode, before and
// after its replacement) and by its path, so that two nodes whose logs resolve to one file
// (the same name, or a link to it) purge it once.
class LogsSeen {
 public:
  explicit LogsSeen(const FileHost& files) : files_(files) {}
  bool Seen(const std::string& logHost) const {
    const std::string target = Target(logHost);
    if (std::find(paths_.begin(), paths_.end(), target) != paths_.end()) return true;
    const auto id = Id(target);
    return id && std::find(ids_.begin(), ids_.end(), *id) != ids_.end();
  }
  void Note(const std::string& logHost) {
    const std::string target = Target(logHost);
    paths_.push_back(target);
    if (const auto id = Id(target)) ids_.push_back(*id);
  }

 private:
  std::string Target(const std::string& logHost) const {
    try {
      return ReplaceTarget(files_, logHost);
    } catch (const ProgramError&) {
      return logHost;  // the purge meets the failure itself and reports it
    }
  }
  std::optional<std::pair<dev_t, ino_t>> Id(const std::string& target) const {
    try {
      const struct stat st = Folder::OfFile(files_, target).Stat(BaseName(target));
      return std::pair<dev_t, ino_t>{st.st_dev, st.st_ino};
    } catch (const ProgramError&) {
      return std::nullopt;
    }
  }
  const FileHost& files_;
  std::vector<std::string> paths_;
  std::vector<std::pair<dev_t, ino_t>> ids_;
};

// Every node's caller log, by the file it is now (device and inode), found quietly as
// lorvant-setup finds it (board/board_survey.h): a node whose files cannot be read is left
// out here, and its own purge reports why.
struct NodeLog {
  int node = 0;
  std::string name;  // as its PCBoard.dat names it
  dev_t device = 0;
  ino_t inode = 0;
};

std::vector<NodeLog> NodeLogs(ProgramContext& ctx, int records) {
  std::vector<NodeLog> logs;
  for (int node = 1; node <= records; ++node) {
    if (!ReadNodeRecord(ctx, node)) break;
    const BoardSurvey survey = SurveyBoard(ctx, BoardDir(ctx));
    if (survey.logs.size() < 2 || survey.logs[1].hostPath.empty()) continue;
    struct stat st {};
    if (::stat(survey.logs[1].hostPath.c_str(), &st) != 0) continue;
    logs.push_back({node, survey.logs[1].name, st.st_dev, st.st_ino});
  }
  ctx.channels.CloseAll();
  return logs;
}

// The caller-log command for every node record of Lorvant.cfg in turn, each with its own
// account and summary line, under the one purge lock the first purge takes. A node that
// fails (its log missing, say) is reported and the others go on. The run ends with the
// first failing node's code, else 10 when any log was purged, else 0.
int PurgeAllNodes(ProgramContext& ctx, const CommandRow& row) {
  EnterBoardAccess(ctx);
  const int records = std::max(NodeRecordCount(ctx), 1);
  ctx.channels.CloseAll();
  // A log with more than one name is refused (commit/output.h); its refusal names the nodes
  // whose log is the same file.
  ctx.nodesSharingLog = [logs = NodeLogs(ctx, records), &ctx](uint64_t device, uint64_t inode) {
    std::vector<std::string> nodes;
    for (const NodeLog& log : logs) {
      if (log.device != device || log.inode != inode) continue;
      if (log.node == ctx.board.NodeNumber) continue;
      nodes.push_back("node " + std::to_string(log.node) + " (" + log.name + ")");
    }
    return nodes;
  };
  auto seen = std::make_shared<LogsSeen>(ctx.files);
  ctx.logPurgedAlready = [seen](const std::string& logHost) {
    if (seen->Seen(logHost)) return true;
    seen->Note(logHost);
    return false;
  };
  const std::string tail = TrimBlanks(ctx.commandTail);
  int firstFailure = 0;
  bool anyPurged = false;
  for (int node = 1; node <= records; ++node) {
    const std::string command = CommandForNode(tail, node);
    StartNode(ctx, node, command);
    std::optional<EngineOutcome> outcome;
    const int code = PurgeNode(ctx, row, command, outcome);
    if (outcome == EngineOutcome::kArgumentRejected) {
      return ShowHelp(ctx, "Argument rejected: " + TrimBlanks(NormaliseCommandTail(command)));
    }
    if (outcome == EngineOutcome::kLogPurgedAlready) {
      ctx.screen->Report("Node " + std::to_string(node) + ": " + ctx.run.logPath +
                         " is the log of a node before it, purged once");
      continue;
    }
    if (outcome == EngineOutcome::kLogSkipped) {
      ctx.screen->Report("Node " + std::to_string(node) + ": " + ctx.run.logPath +
                         " does not exist (host path: " + HostPathLookedAt(ctx, ctx.run.logPath) +
                         "); skipped (--skip-missing)");
      continue;
    }
    if (!ctx.run.logHost.empty()) seen->Note(ctx.run.logHost);  // the new file of a replaced log
    if (code == kExitPurged) anyPurged = true;
    if (code != kExitPurged && code != kExitNothingDone && firstFailure == 0) firstFailure = code;
    ctx.screen->backend->FinishPart(ctx.screen->grid, SummaryLine(ctx, code));
  }
  ctx.accountGiven = true;
  ctx.channels.CloseAll();
  return firstFailure != 0 ? firstFailure : anyPurged ? kExitPurged : kExitNothingDone;
}

int Dispatch(ProgramContext& ctx, const std::string& commandText) {
  Panels& panels = ctx.screen->panels;
  const CommandRow* row = MatchCommand(commandText);
  panels.PanelsInit();
  if (!ctx.mode.restore.empty()) {
    ctx.install.SoundOn = false;
    if (ctx.mode.dryRun) ctx.screen->Report(kDryRunNotice);
    return RestoreArchive(ctx, ctx.mode.restore);
  }
  if (row == nullptr) {
    // A bare lorpurge asks for the help; anything else was meant as a command.
    if (TrimBlanks(commandText).empty()) return ShowHelp(ctx);
    return ShowHelp(ctx, "Command not recognised: " + TrimBlanks(commandText));
  }
  ctx.install.SoundOn = false;
  if (ctx.mode.dryRun) ctx.screen->Report(kDryRunNotice);
  if (ctx.mode.allNodes) return PurgeAllNodes(ctx, *row);
  const EngineResult result = RunEngine(ctx, *row, commandText);
  if (result.stop == EngineOutcome::kArgumentRejected) {
    const std::string why = ArgumentFault(commandText, row->engine, row->mode);
    return ShowHelp(ctx, "Argument rejected: " + TrimBlanks(commandText) +
                             (why.empty() ? std::string() : " (" + why + ")"));
  }
  ctx.channels.CloseAll();
  return result.exitCode;
}

// MainDispatch, with every failure that no guarded operation caught turned into its report.
int RunGuardingTheEnd(ProgramContext& ctx) {
  try {
    return MainDispatch(ctx);
  } catch (const ProgramError& error) {
    UnguardedFailure(ctx, error);
  } catch (const YearBeforeCalendar&) {
    // Only a purge's scan reads dates, and it names the line itself; this is the fallback.
    EndOrderlyStop(ctx, kExitUndatableLine, kYearBeforeCalendarText);
  } catch (const std::bad_alloc&) {
    UnguardedFailure(ctx, ProgramError(kOutOfMemory, "allocate memory", ""));
  } catch (const std::out_of_range& error) {
    // A line or field taken beyond the end of its table.
    UnguardedFailure(
        ctx, ProgramError(kSubscriptOutOfRange, "subscript out of range", "", error.what()));
  } catch (const std::exception& error) {
    UnguardedFailure(ctx, ProgramError(kInternalError, "internal error", "", error.what()));
  }
}

}  // namespace

void LogRefusedOption(ProgramContext& ctx, const std::string& fault,
                      const std::vector<std::string>& arguments) {
  if (ctx.mode.dryRun) return;
  FindHomeDir(ctx);
  bool installed = false;
  for (const char* name : {"Lorvant.opt", "Lorvant.cfg", "Lorvant.dat"}) {
    installed |= FileExists(ctx, InstallName(ctx, name)) != 0;
  }
  if (!installed) return;
  ctx.err.SiteCode = kShowHelpSiteCode;
  try {
    LogOrderlyStop(ctx, fault, {"command line: " + CommandTailFromWords(arguments)});
  } catch (const ProgramError&) {
    // The entry could not be written; standard error has the refusal all the same.
  }
}

std::string CommandTailFromWords(const std::vector<std::string>& words) {
  std::string tail;
  for (const std::string& word : words) {
    if (!tail.empty() || &word != &words.front()) tail += ' ';
    tail += word;
  }
  return tail;
}

std::string NormaliseCommandTail(std::string_view tail) {
  const std::size_t first = tail.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  tail.remove_prefix(first);
  tail = tail.substr(0, tail.find_first_of(std::string_view("\r\0", 2)));
  std::string text = UpperCase(tail);
  if (!text.empty() && (text.front() == '/' || text.front() == '\\')) text.erase(0, 1);
  return text;
}

const CommandRow* MatchCommand(std::string_view commandText) {
  const std::string key = UpperCase(TrimBlanks(commandText)).substr(0, kKeywordLength);
  for (const CommandRow& row : kCommands) {
    if (key == row.keyword) return &row;
  }
  return nullptr;
}

std::string OptionConflict(const HostOptions& options, std::string_view commandTail) {
  const std::string command = NormaliseCommandTail(commandTail);
  const CommandRow* row = MatchCommand(command);
  if (!options.mode.restore.empty() && !TrimBlanks(command).empty()) {
    return "--restore takes no command: " + TrimBlanks(commandTail);
  }
  if (options.mode.restoreNode != 0 && options.mode.restore.empty()) {
    return "--node goes with --restore";
  }
  if (options.mode.allNodes && (row == nullptr || row->engine != LogEngine::kCallerLog)) {
    return "--all-nodes goes with /CallDays:N:DAYS or /CallName:N:NAME only";
  }
  if (options.mode.skipMissing && !options.mode.allNodes) {
    return "--skip-missing goes with --all-nodes";
  }
  if (options.mode.pruneArchiveDays > 0 && (!options.mode.restore.empty() || row == nullptr)) {
    return "--prune-archives goes with a purge command";
  }
  return {};
}

int MainDispatch(ProgramContext& ctx) {
  ctx.err.SiteCode = kMainDispatchSiteCode;
  ArmErrorHandler(ctx.err, HandlerScope::kMain);
  LoadOptions(ctx);
  OpenTextResourceFile(ctx);
  ScreenSetUp(ctx);
  CheckSharing(ctx);
  Panels& panels = ctx.screen->panels;
  panels.MenusInit();
  panels.PanelsInit();
  if (TrimBlanks(ctx.commandTail).empty()) {
    panels.PointerShow();
  } else {
    ctx.screen->grid.Color(kWhite, kBlack);
    ctx.screen->grid.Clear();
  }
  CheckConfiguration(ctx);
  return Dispatch(ctx, NormaliseCommandTail(ctx.commandTail));
}

namespace {

// Under a dry run the run's disk refuses every change: the dry run cannot change the disk by
// construction. A change it tried anyway is a program error, said on standard error. The
// disk is the host part's: the run's files, which close after the run, were opened through
// it.
class DryRunDisk {
 public:
  explicit DryRunDisk(ProgramContext& ctx) : ctx_(ctx) {
    disk_ = &ctx.dryRunDisk;
    before_ = disk_->AttemptsMade().size();
    if (ctx.mode.dryRun) use_.emplace(ctx.files, ctx.dryRunDisk);
  }
  ~DryRunDisk() {
    const std::vector<std::string>& attempts = disk_->AttemptsMade();
    for (std::size_t i = before_; i < attempts.size(); ++i) {
      HostNotice(ctx_, "program error: the dry run tried to change the disk (" + attempts[i] + ")");
    }
  }
  DryRunDisk(const DryRunDisk&) = delete;
  DryRunDisk& operator=(const DryRunDisk&) = delete;

 private:
  ProgramContext& ctx_;
  ReadOnlyDisk* disk_ = nullptr;
  std::size_t before_ = 0;
  std::optional<UseDisk> use_;
};

}  // namespace

int ProgramStart(ProgramContext& ctx) {
  // The run's folders are held from their first opening to the end of the run.
  HoldFolders holds(ctx.files);
  DryRunDisk dryRunDisk(ctx);
  ctx.err.ErrorText = {};
  // main connects the text resource; a context built elsewhere gets the same connection.
  if (!ctx.texts.Open || !ctx.texts.Record) ConnectTextResource(ctx);
  ctx.screen->panels.PanelsInit();
  // A dry run changes nothing on disk, from the first file it opens.
  ctx.channels.WriteNothing(ctx.mode.dryRun);
  ArmErrorHandler(ctx.err, HandlerScope::kMain);
  ctx.err.SiteCode = kStartSiteCode;
  ctx.err.RetryCount = 0;
  try {
    return RunGuardingTheEnd(ctx);
  } catch (const Interrupted& stop) {
    // Also a signal noted while a failure above was being reported.
    EndInterrupted(ctx, stop.signal);
  }
}

}  // namespace lorvant
