#include "purge/output.h"

#include "errors/error_handler.h"
#include "errors/guarded_file_ops.h"
#include "purge/durable_io.h"
#include "purge/log_replace.h"
#include "purge/pending_archive.h"
#include "purge/pending_folder.h"
#include "system/dos_path.h"
#include "system/instance_lock.h"

namespace lorvant {

namespace {

constexpr Channel kSideChannels[] = {kNewChannel, kOldChannel};

// One purge at a time per installation: the lock lives in the context to the end of the run.
void TakePurgeLock(ProgramContext& ctx) {
  if (ctx.purgeLock.held()) return;
  Guarded(ctx, [&] {
    const std::string& home = ctx.install.HomeDir;
    std::string homeHost = home.empty() ? "" : ResolveDosPath(ctx.env, home);
    ctx.purgeLock = InstanceLock(InstanceLockPath(homeHost));
  });
}

PurgeFiles SideFileNames(const std::string& logPath, LogEngine engine) {
  PurgeFiles files;
  files.engine = engine;
  files.logPath = logPath;
  // The download list's extension gives way to the suffix; the caller log has none.
  std::string stem = engine == LogEngine::kDownloadList
                         ? logPath.substr(0, logPath.size() >= 4 ? logPath.size() - 4 : 0)
                         : logPath;
  files.newName = stem + ".NEW";
  files.oldName = stem + ".OLD";
  return files;
}

void OpenOutputFiles(ProgramContext& ctx, PurgeFiles& files) {
  for (int channel : {int(kLogChannel), int(kNewChannel), int(kOldChannel)}) {
    ctx.channels.Close(channel);
  }
  // Resolved after the leftovers are gone, so that new files get the names as built.
  files.logHost = ResolveDosPath(ctx.env, files.logPath);
  files.newHost = ResolveDosPath(ctx.env, files.newName);
  files.oldHost = ResolveDosPath(ctx.env, files.oldName);
  RemoveLeftoverTempFiles(files.logHost);
  OpenKind logKind =
      files.engine == LogEngine::kDownloadList ? OpenKind::kInput : OpenKind::kBinary;
  ctx.channels.Open(kLogChannel, files.logHost, logKind, Access::kRead);
  ctx.channels.Open(kNewChannel, files.newHost, OpenKind::kOutput, Access::kWrite);
  ctx.channels.Open(kOldChannel, files.oldHost, OpenKind::kOutput, Access::kWrite);
}

// The side files are complete on disk before anything depends on them: flushed through the
// engine's own descriptors, or by name when the engine has closed them already.
void CloseOutputFiles(ProgramContext& ctx, const PurgeFiles& files, bool flush) {
  Guarded(ctx, [&] {
    ctx.channels.Close(kLogChannel);
    for (Channel channel : kSideChannels) {
      const std::string& host = channel == kNewChannel ? files.newHost : files.oldHost;
      if (File* file = ctx.channels.Get(channel)) {
        if (flush) file->Sync();
        ctx.channels.Close(channel);
      } else if (flush && FileExists(ctx.env, host) != 0) {
        SyncPath(host);
      }
    }
  });
}

void DeleteSideFiles(ProgramContext& ctx, const PurgeFiles& files) {
  int16_t failed = 0;
  DeleteFile(ctx.env, files.newHost, failed);
  DeleteFile(ctx.env, files.oldHost, failed);
}

}  // namespace

PurgeFiles PrepareOutput(ProgramContext& ctx, const std::string& logPath, LogEngine engine) {
  TakePurgeLock(ctx);
  RemoveArchiverLeftovers(ctx);
  ArchiveAllPending(ctx);
  PurgeFiles files = SideFileNames(logPath, engine);
  int16_t failed = 0;
  DeleteFile(ctx.env, files.newName, failed);
  DeleteFile(ctx.env, files.oldName, failed);
  Guarded(ctx, [&] { OpenOutputFiles(ctx, files); });
  return files;
}

FinishResult FinishOutput(ProgramContext& ctx, bool anyPurged, PurgeFiles& files,
                          int64_t scannedBytes, const std::string& kind) {
  CloseOutputFiles(ctx, files, anyPurged);
  if (!anyPurged) {
    DeleteSideFiles(ctx, files);
    return FinishResult::kShowTotals;
  }
  // Checked before the log is touched: without the purged-lines file, replacing the log
  // would lose its purged entries.
  if (!NeededFileExists(ctx, files.oldHost)) {
    DeleteSideFiles(ctx, files);
    ctx.channels.CloseAll();
    return FinishResult::kPurgeFileMissing;
  }
  PendingFile pending = Guarded(ctx, [&] { return MoveToPending(ctx, files.oldHost, kind); });
  LogReplaceResult replaced = ReplaceLog(ctx, files.logHost, files.newHost, scannedBytes);
  if (!replaced.replaced) {
    FailAndEnd(ctx, kExitLogNotReplaced, "Log not replaced: " + replaced.failure, files.newName);
  }
  int16_t failed = 0;
  DeleteFile(ctx.env, files.newHost, failed);
  ArchivePendingFile(ctx, pending, files.oldName);
  return FinishResult::kShowTotals;
}

std::string PurgeTitle(int purgeMode) {
  switch (purgeMode) {
    case 1:
      return " Purge By Number Of Days ";
    case 2:
      return " Purge By User Name ";
    default:
      return " Purge By File Name ";
  }
}

}  // namespace lorvant
