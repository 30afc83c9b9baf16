#include "commit/output.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>

#include "archive/archive_prune.h"
#include "commit/background_flush.h"
#include "commit/big_file_removal.h"
#include "commit/commit_protocol.h"
#include "commit/durable_io.h"
#include "commit/log_replace.h"
#include "commit/pending_archive.h"
#include "commit/pending_folder.h"
#include "commit/restore_record.h"
#include "errors/error_box.h"
#include "errors/error_handler.h"
#include "errors/error_texts.h"
#include "errors/orderly_stop.h"
#include "errors/quiet_file_ops.h"
#include "errors/timed_wait.h"
#include "install/install_files.h"
#include "screen/screen.h"
#include "screen/ticks.h"
#include "system/dos_path.h"
#include "system/folder.h"
#include "system/instance_lock.h"
#include "system/interrupt.h"
#include "system/program_error.h"

namespace lorvant {

namespace {

constexpr Channel kSideChannels[] = {kNewChannel, kOldChannel};

// A host that grants no locks at all, where NS allows the purge to run without its lock:
// said on the screen's account and in LORVANT.ERR, since two copies are no longer kept apart.
void RunWithoutPurgeLock(ProgramContext& ctx, const std::string& lockFile,
                         const ProgramError& error) {
  const std::string text = "This purge runs without its lock: the host grants no locks in " +
                           HomeShown(ctx) + " (NS in LORVANT)";
  ctx.screen->Notice(text);
  LogOrderlyStop(ctx, "Purging without the purge lock (NS)",
                 {text, "host path: " + lockFile, error.detail()});
}

// One purge at a time per installation: the lock lives in the context to the end of the run.
// Another copy holding it is waited for through the retries, with NS as without; a lock file
// that cannot be made stops the run as an unusable installation.
void TakePurgeLock(ProgramContext& ctx) {
  if (ctx.purgeLock.held()) return;
  Guarded(ctx, [&] {
    const std::string& home = ctx.install.HomeDir;
    std::string homeHost = home.empty() ? "" : ResolveDosPath(ctx, home);
    const std::string lockFile = InstanceLockPath(ctx.files, homeHost);
    try {
      ctx.purgeLock = InstanceLock(ctx.files, lockFile);
    } catch (const ProgramError& error) {
      if (error.code() == kPermissionDenied) throw;
      if (error.operation() != "lock") LockFileStop(ctx, lockFile, error.detail());
      // What the host's refusals of a lock map to: ENOLCK, EOPNOTSUPP, ENOSYS and EINVAL.
      const bool unsupported =
          error.code() == kFeatureUnavailable || error.code() == kIllegalFunctionCall;
      if (!unsupported || !ctx.install.SkipShareCheck) throw;
      RunWithoutPurgeLock(ctx, lockFile, error);
    }
  });
}

PurgeFiles SideFileNames(const std::string& logPath, LogEngine engine) {
  PurgeFiles files;
  files.engine = engine;
  files.logPath = logPath;
  // The download list's extension (whatever its length, if it has one) gives way to the
  // suffix; the caller log's name has none, so the suffix is added to it.
  if (engine == LogEngine::kDownloadList) {
    files.newName = WithExtension(logPath, "NEW");
    files.oldName = WithExtension(logPath, "OLD");
  } else {
    files.newName = logPath + ".NEW";
    files.oldName = logPath + ".OLD";
  }
  return files;
}

// A link at a side file's name is a leftover like any other: it goes as a link (its target is
// never touched), so that the side file is made anew in its place.
void RemoveLeftoverLink(const FileHost& files, const std::string& host) {
  Folder folder = Folder::OfFile(files, host);
  if (folder.Kind(BaseName(host)) == EntryKind::kLink) folder.Remove(BaseName(host));
}

OpenKind LogOpenKind(LogEngine engine) {
  return engine == LogEngine::kDownloadList ? OpenKind::kInput : OpenKind::kBinary;
}

void OpenSideFile(ProgramContext& ctx, Channel channel, const std::string& host, mode_t mode) {
  File& file = ctx.channels.Open(channel, host, OpenKind::kOutput, Access::kWrite, mode);
  // A leftover that could not be deleted keeps no bit the log lacks either.
  const struct stat st = file.Stat();
  if ((st.st_mode & 07777 & ~mode) != 0) file.SetMode(st.st_mode & mode);
}

// How many names of the log (st: the log as opened) are names of its own beside it that
// are no other name of it: the second name that a run killed between its link and its rename
// left (LOG.lorvant-old-...), which the next purge deletes.
nlink_t OwnSecondNames(const FileHost& files, const std::string& logHost, const struct stat& st) {
  nlink_t own = 0;
  try {
    const std::string target = ReplaceTarget(files, logHost);
    const Folder folder = Folder::OfFile(files, target);
    const std::string prefix = BaseName(target) + ".lorvant-old-";
    for (const std::string& name : folder.List()) {
      if (!name.starts_with(prefix) || folder.Kind(name) != EntryKind::kFile) continue;
      const struct stat other = folder.Stat(name);
      if (other.st_dev == st.st_dev && other.st_ino == st.st_ino) ++own;
    }
  } catch (const ProgramError&) {
    // Counted as names of their own: the refusal says how many there are.
  }
  return own;
}

// A log with more than one name (a hard link, in the board's folder or elsewhere) is not
// purged: the replacement renames a new file over one name, and the others would keep the
// old file with the purged entries in it, for the next purge to take again, while a node
// writing through another name writes to a file of its own. Refused before anything of the
// purge is made, naming the count and, with --all-nodes, the nodes whose log is that file.
void RefuseLogWithOtherNames(ProgramContext& ctx, const PurgeFiles& files, const struct stat& st) {
  const nlink_t names =
      st.st_nlink - std::min(st.st_nlink - 1, OwnSecondNames(ctx.files, files.logHost, st));
  if (names <= 1) return;
  const std::string shown = ShownPath(files.logPath, files.logHost);
  const std::string message = "Log not purged: " + shown + " has " + std::to_string(names) +
                              " names (hard links), which a purge would split";
  std::vector<std::string> details;
  if (ctx.nodesSharingLog) {
    for (const std::string& node : ctx.nodesSharingLog(st.st_dev, st.st_ino)) {
      details.push_back("the same file is the log of " + node);
    }
  }
  details.push_back("host path: " + files.logHost);
  details.push_back(
      "give the log one name (its other names removed, or made copies) and "
      "purge again");
  ctx.channels.CloseAll();
  ctx.screen->Report(message);
  EndOrderlyStop(ctx, kExitLogHasOtherNames, message, details);
}

void OpenOutputFiles(ProgramContext& ctx, PurgeFiles& files) {
  for (int channel : {int(kLogChannel), int(kNewChannel), int(kOldChannel)}) {
    ctx.channels.Close(channel);
  }
  // Resolved after the leftovers are gone, so that new files get the names as built.
  files.logHost = ResolveDosPath(ctx, files.logPath);
  files.newHost = ResolveDosPath(ctx, files.newName);
  files.oldHost = ResolveDosPath(ctx, files.oldName);
  ReplaceTarget(ctx.files, files.logHost);  // a link it may not follow is refused before the scan
  RemoveLeftoverTempFiles(ctx.files, files.logHost);
  RemoveLeftoverLink(ctx.files, files.newHost);
  RemoveLeftoverLink(ctx.files, files.oldHost);
  const File& log =
      ctx.channels.Open(kLogChannel, files.logHost, LogOpenKind(files.engine), Access::kRead);
  const struct stat st = log.Stat();
  RefuseLogWithOtherNames(ctx, files, st);
  files.logIdentity = log.Identity();
  int held = -1;
  if (const int err = log.disk().Duplicate(log.fd(), &held)) ThrowErrno(err, "dup", log.path());
  files.log = std::make_shared<UniqueFd>(held, log.path(), &log.disk());
  // The side files (and so the pending files and the archives made of them) get no bit the
  // log lacks: purged entries are never more readable than the log.
  const mode_t mode = st.st_mode & 0666;
  OpenSideFile(ctx, kNewChannel, files.newHost, mode);
  OpenSideFile(ctx, kOldChannel, files.oldHost, mode);
}

// Closes the log and the side files. When flush is given, the purged-lines file goes to
// disk on it while the output stage copies the kept entries: through the engine's own
// descriptor, or by name when the engine has closed it already. The kept-lines file needs no
// flush of its own: its copy is flushed before it replaces the log, and until then the log
// itself is whole.
void CloseOutputFiles(ProgramContext& ctx, const PurgeFiles& files, BackgroundFlush* flush) {
  Guarded(ctx, [&] {
    ctx.channels.Close(kLogChannel);
    if (flush != nullptr) {
      if (File* old = ctx.channels.Get(kOldChannel)) {
        flush->Start(old->disk(), old->fd(), files.oldHost);
      } else if (FileExists(ctx, files.oldHost) != 0) {
        UniqueFd byName = OpenFd(ctx.files, files.oldHost, O_RDONLY);
        flush->Start(byName.disk(), byName.get(), files.oldHost);
      }
    }
    for (Channel channel : kSideChannels) ctx.channels.Close(channel);
  });
}

// A dry run's files: the log for reading, the side files' writes into the null device. No
// lock, no pending work, no leftovers deleted: nothing on disk changes.
PurgeFiles PrepareDryRun(ProgramContext& ctx, const std::string& logPath, LogEngine engine) {
  PurgeFiles files = SideFileNames(logPath, engine);
  Guarded(ctx, [&] {
    files.logHost = ResolveDosPath(ctx, files.logPath);
    const File& log =
        ctx.channels.Open(kLogChannel, files.logHost, LogOpenKind(files.engine), Access::kRead);
    RefuseLogWithOtherNames(ctx, files, log.Stat());
    // The side files' host names stay empty: nothing ever writes or deletes them.
    for (Channel channel : kSideChannels) ctx.channels.OpenNullDevice(channel, OpenKind::kOutput);
  });
  ctx.run.logHost = files.logHost;
  return files;
}

// A side file that cannot be deleted once the purge is complete: the purge stands (the run
// still ends with 10), the account and LORVANT.ERR say which file stays and why, and the
// next run deletes it with the leftovers.
void DeleteAtTheEnd(ProgramContext& ctx, const std::string& name, const std::string& host) {
  int16_t failed = 0;
  std::string why;
  DeleteBigFile(ctx, host, failed, why);
  if (failed == 0 || why.empty()) return;  // deleted, or not there
  const std::string message = "Warning: a side file could not be deleted; the purge is complete";
  const std::string what = ShownPath(name, host) + ": " + why + "; the next run deletes it";
  ctx.screen->Notice(message);
  ctx.screen->Notice(what);
  LogOrderlyStop(ctx, message, {what, "host path: " + host});
}

// Before anything else of a purge: what nodes wrote to old logs after the runs that left
// them ended goes into the live logs of the folder.
void DrainOldLogsBeside(ProgramContext& ctx, const std::string& logPath) {
  std::string logHost;
  try {
    logHost = ResolveDosPath(ctx, logPath);
  } catch (const ProgramError&) {
    return;  // the open of the log reports it
  }
  DrainOldLogs(ctx, logHost);
}

}  // namespace

PurgeFiles PrepareOutput(ProgramContext& ctx, const std::string& logPath, LogEngine engine) {
  if (ctx.mode.dryRun) return PrepareDryRun(ctx, logPath, engine);
  TakePurgeLock(ctx);
  // A restore that an earlier run left between its two records is decided before any log is
  // judged: a purge must not take the entries of a restored log before the restore counts.
  SettleRestores(ctx);
  DrainOldLogsBeside(ctx, logPath);
  RemoveArchiverLeftovers(ctx);
  ArchiveAllPending(ctx, logPath);
  PurgeFiles files = SideFileNames(logPath, engine);
  int16_t failed = 0;
  DeleteFile(ctx, files.newName, failed);
  DeleteFile(ctx, files.oldName, failed);
  Guarded(ctx, [&] { OpenOutputFiles(ctx, files); });
  ctx.progress.log = logPath;
  ctx.progress.sideFiles = {files.newHost, files.oldHost};
  ctx.run.logHost = files.logHost;
  return files;
}

FinishResult FinishOutput(ProgramContext& ctx, bool anyPurged, PurgeFiles& files,
                          const ScannedPart& scanned, const std::string& kind) {
  const ScannedLog scannedLog = ScannedLogOf(files, scanned);
  if (ctx.mode.dryRun) {
    CloseOutputFiles(ctx, files, nullptr);
    PruneOldArchives(ctx);
    return FinishResult::kShowTotals;
  }
  BackgroundFlush purgedFlush;
  CloseOutputFiles(ctx, files, anyPurged ? &purgedFlush : nullptr);
  InterruptPoint(ctx);
  if (!anyPurged) {
    DeleteAtTheEnd(ctx, files.newName, files.newHost);
    DeleteAtTheEnd(ctx, files.oldName, files.oldHost);
    ctx.progress.sideFiles.clear();
    PruneOldArchives(ctx);
    return FinishResult::kShowTotals;
  }
  // Checked before the log is touched: without the purged-lines file, replacing the log
  // would lose its purged entries.
  if (!NeededFileExists(ctx, files.oldHost)) {
    // As after any replacement that failed: the log as it was, the .NEW file keeping the
    // kept entries (the next run deletes it with the other leftovers); told in the box, the
    // account and standard error, and logged.
    ctx.channels.CloseAll();
    ctx.progress.sideFiles.clear();
    const std::string message = "Log not replaced: the purged-lines file vanished";
    const std::string cause = "the log is unchanged; " + files.newName + " keeps the kept entries";
    LogOrderlyStop(ctx, message, {files.oldName + " (" + files.oldHost + ")", cause});
    ctx.err.ErrorText = {message, files.oldName};
    ctx.err.ErrorCause = cause;
    ShowErrorText(ctx);
    if (SomeoneWatches(ctx)) WaitSecondsOrKey(ctx, 10);  // time to read the box
    return FinishResult::kPurgeFileMissing;
  }
  // The purged entries wait in the pending folder, on disk, before the log loses them: the
  // replacement moves them there once the kept entries are copied, right before its rename
  // (or here, after a replacement that failed).
  std::optional<PendingFile> pending;
  // Within the replacement, a failure of the move (a flush of PENDING that fails once the file
  // is there, say) is a failure of the replacement, before its rename: the log is not
  // replaced, and a copy that reached PENDING is taken back below. After a replacement that
  // failed before the move, the move is made guarded: whether the rename took place may not
  // be known.
  bool moveFailed = false;
  auto movePurgedToPending = [&] {
    if (pending) return;
    moveFailed = true;
    purgedFlush.Finish();
    MoveToPending(ctx, files.oldHost, kind, scannedLog, pending);
    moveFailed = false;
    ctx.progress.sideFiles = {files.newHost};
    ctx.progress.withdrawPending = [moved = *pending, files, scannedLog] {
      TakeBackUnreplaced(moved, files, scannedLog);
    };
  };
  InterruptPoint(ctx);
  // The copy line names the kept-lines file and the log, not the temporary file between.
  ctx.screen->copyCaption =
      CopyCaption{ShownPath(files.newName, files.newHost), ShownPath(files.logPath, files.logHost)};
  LogReplaceResult replaced = ReplaceLog(ctx, files.logHost, files.newHost, scanned.length,
                                         movePurgedToPending, files.log.get(), files.completeTail);
  ctx.screen->copyCaption.reset();
  ctx.progress.logReplaced = replaced.replaced;
  if (replaced.replaced) ctx.progress.withdrawPending = nullptr;
  if (!replaced.replaced && !pending && moveFailed) {
    // The purged-lines file never reached PENDING, and the log was never renamed over.
    FailAndEnd(ctx, kExitLogNotReplaced, "Log not replaced: " + replaced.failure, files.oldName,
               replaced.cause ? CauseLine(ctx, *replaced.cause) : std::string(),
               {"the purged entries stay in the log; the next run purges them"});
  }
  if (!pending) Guarded(ctx, movePurgedToPending);
  if (!replaced.replaced) {
    const std::string left = TakeBackUnreplaced(*pending, files, scannedLog);
    ctx.progress.withdrawPending = nullptr;
    FailAndEnd(ctx, kExitLogNotReplaced, "Log not replaced: " + replaced.failure, files.newName,
               replaced.cause ? CauseLine(ctx, *replaced.cause) : std::string(), {left});
  }
  if (replaced.flushFailure) {
    // The log was replaced but may not be on disk in full: said as it is, with the error's
    // own number. The kept entries stay in the .NEW file and the purged ones wait in the
    // pending folder for the next run, so that nothing depends on the new log alone: the
    // .NEW file, not flushed so far since the new log was to hold its entries, is flushed now
    // (as far as the disk still takes it).
    try {
      SyncPath(ctx.files, files.newHost);
    } catch (const ProgramError&) {
      // The failure already reported stands for both.
    }
    const ProgramError& error = *replaced.flushFailure;
    FailAndEnd(ctx, error.code(), "Log replaced, but its flush failed", files.logPath,
               CauseLine(ctx, error));
  }
  DeleteAtTheEnd(ctx, files.newName, files.newHost);
  ctx.progress.sideFiles.clear();
  // Nothing asks the log the scan read anything more. Once the rename took its last name,
  // this is its last descriptor, and closing it gives up all its pages in memory: that goes
  // to the release thread while the archiver works, not to the program's end.
  if (files.log && files.log.use_count() == 1) ctx.files.ReleaseInBackground(std::move(*files.log));
  files.log.reset();
  InterruptPoint(ctx);
  ctx.run.archive = ArchivePendingFile(ctx, *pending);
  ctx.progress.archived = true;
  // A stop asked for while the archiver worked is not ignored: the purge is complete, and
  // the run says so and ends with the signal's code.
  InterruptPoint(ctx);
  PruneOldArchives(ctx);
  return FinishResult::kShowTotals;
}

void FinishRestore(ProgramContext& ctx, PurgeFiles& files, int64_t scannedBytes,
                   const std::function<void()>& beforeRename, const std::function<void()>& undo) {
  CloseOutputFiles(ctx, files, nullptr);
  if (ctx.mode.dryRun) return;
  InterruptPoint(ctx);
  DeleteAtTheEnd(ctx, files.oldName, files.oldHost);  // empty: a restore purges nothing
  ctx.progress.sideFiles = {files.newHost};
  ctx.screen->copyCaption =
      CopyCaption{ShownPath(files.newName, files.newHost), ShownPath(files.logPath, files.logHost)};
  const LogReplaceResult replaced =
      ReplaceLog(ctx, files.logHost, files.newHost, scannedBytes, beforeRename, files.log.get());
  ctx.screen->copyCaption.reset();
  ctx.progress.logReplaced = replaced.replaced;
  if (!replaced.replaced) {
    undo();
    FailAndEnd(ctx, kExitLogNotReplaced, "Log not replaced: " + replaced.failure, files.newName,
               replaced.cause ? CauseLine(ctx, *replaced.cause) : std::string(),
               {"the log is as it was; nothing was restored"});
  }
  if (replaced.flushFailure) {
    const ProgramError& error = *replaced.flushFailure;
    FailAndEnd(ctx, error.code(), "Log replaced, but its flush failed", files.logPath,
               CauseLine(ctx, error));
  }
  DeleteAtTheEnd(ctx, files.newName, files.newHost);
  ctx.progress.sideFiles.clear();
}

std::string PanelNotice(const ProgramContext& ctx) {
  return ctx.mode.dryRun ? std::string(" ") + kDryRunNotice + " " : kPanelNotice;
}

std::string PurgeTitle(PurgeMode purgeMode) {
  switch (purgeMode) {
    case PurgeMode::kByDays:
      return " Purge By Number Of Days ";
    case PurgeMode::kByName:
      return " Purge By User Name ";
    case PurgeMode::kByFile:
      break;
  }
  return " Purge By File Name ";
}

}  // namespace lorvant
