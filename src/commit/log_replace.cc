#include "commit/log_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <vector>

#include "commit/big_file_removal.h"
#include "commit/durable_io.h"
#include "commit/gauged_copy.h"
#include "errors/error_handler.h"
#include "errors/orderly_stop.h"
#include "screen/screen.h"
#include "screen/ticks.h"
#include "system/held_open_elsewhere.h"
#include "system/interrupt.h"
#include "system/program_error.h"

namespace lorvant {

namespace {

constexpr const char* kTempInfix = ".lorvant-";
constexpr std::size_t kTempUniqueChars = 6;  // the XXXXXX that mkstemp fills in
constexpr const char* kOldInfix = ".lorvant-old-";
constexpr char kCarriedMark = '+';
// A count staged for a carry-over round: LOG.lorvant-old-ID+BYTES@ROUND, where ROUND is the id
// of the second name of the file that round replaced. It holds once that file is no longer
// the log (the round's rename happened), and is nothing otherwise.
constexpr char kStagedMark = '@';

// How long, at most, the carry-over after a replacement waits for the old files to fall
// quiet: a node that writes on through a descriptor it opened before the rename would
// otherwise keep the purge (and its lock) going for ever. About five seconds.
constexpr uint32_t kCarryOverTicks = 91;
// Once that time is spent, the file replaced last is still given a moment, a few rounds at
// most: a node that opened it just before the rename writes its line within two ticks.
constexpr uint32_t kSettleTicks = 9;
constexpr int kRoundsAfterBudget = 5;

int64_t FdSize(const UniqueFd& file) { return file.Length(); }

// An unfinished entry as the account shows it: without the CR it may end in.
std::string Shown(std::string_view piece) {
  if (piece.ends_with('\r')) piece.remove_suffix(1);
  return std::string(piece);
}

// A temporary file beside the log, removed again unless it became the log.
TempFile TempBeside(const FileHost& files, const std::string& besideHost) {
  return TempFile(Folder::OfFile(files, besideHost), BaseName(besideHost) + kTempInfix);
}

}  // namespace

std::string ReplaceTarget(const FileHost& files, const std::string& logHost) {
  const Folder linkFolder = Folder::OfFile(files, logHost);
  if (linkFolder.Kind(BaseName(logHost)) != EntryKind::kLink) return logHost;
  const std::string resolved = linkFolder.LinkTarget(BaseName(logHost));
  // In a folder of another user a root run takes that user's rights (the folder seam), and
  // the link is that user's choice too: its target must be a file they could read and write
  // themselves, never one of root's (/etc/shadow) read into their archive and rewritten.
  if (linkFolder.rights().switched && !linkFolder.OwnerCanOpen(resolved, O_RDWR)) {
    throw ProgramError(kPathFileAccessError, "open", logHost,
                       "a symbolic link to a file that the folder's owner may not change; "
                       "it is not followed");
  }
  return resolved;
}

namespace {

void KeepModeAndOwner(const UniqueFd& file, const struct stat& old) {
  // The owner can be kept only with the right to give files away; the bits always.
  file.SetOwner(old.st_uid, old.st_gid);
  file.SetMode(old.st_mode & 07777);
}

// What failed, in words: the error's file and the host's cause go beside it.
std::string Describe(const ProgramError& error) {
  const std::string& operation = error.operation();
  if (operation == "fsync" || operation == "sync") return "flush failed";
  return (operation.empty() ? std::string("replacement") : operation) + " failed";
}

// A file that was the log before a replacement, open for reading, with its second name
// beside the log and the count of its bytes that are in the live log. The count lives in
// the second name (LOG.lorvant-old-PID-N+BYTES), so that moving it on is one rename. Where
// the file system has no hard links (vfat mounts) there is no second name, and the file is
// followed while this run lasts only.
class OldLog {
 public:
  // A second name for the file that target names now (fd is open on it), made just before
  // the rename that replaces it, recording carried.
  // round: the carry-over round that replaced it (0 for the purge's own replacement).
  static OldLog Link(const FileHost& files, const std::string& target, UniqueFd fd, int64_t carried,
                     int round = 0) {
    OldLog old(Folder::OfFile(files, target), BaseName(target), std::move(fd), carried);
    old.round_ = round;
    // The id is one that no second name in the folder has, whatever its count.
    std::vector<std::string> names;
    try {
      names = old.folder_.List();
    } catch (const ProgramError&) {
      return old;  // no second name: followed while this run lasts only
    }
    for (int attempt = 0; attempt < 1000 && old.name_.empty(); ++attempt) {
      const std::string id = std::to_string(::getpid()) + "-" + std::to_string(attempt);
      const std::string prefix = old.logName_ + kOldInfix + id + kCarriedMark;
      if (std::any_of(names.begin(), names.end(),
                      [&](const std::string& n) { return n.starts_with(prefix); })) {
        continue;
      }
      const std::string name = NameOf(old.logName_, id, carried);
      try {
        if (!old.folder_.Link(old.logName_, old.folder_, name)) break;
        old.id_ = id;
        old.name_ = name;
      } catch (const ProgramError& error) {
        if (error.code() != ErrorCodeFromErrno(EEXIST)) break;
      }
    }
    return old;
  }

  // The old log a run left under name in folder, or nullopt when name is none (or is one of
  // a log that is not in the folder).
  static std::optional<OldLog> Found(const Folder& folder, const std::string& name) {
    const std::size_t infix = name.rfind(kOldInfix);
    if (infix == std::string::npos || infix == 0) return std::nullopt;
    const std::string logName = name.substr(0, infix);
    const std::string rest = name.substr(infix + std::string(kOldInfix).size());
    const std::size_t mark = rest.find(kCarriedMark);
    if (folder.Kind(logName) != EntryKind::kFile) return std::nullopt;
    // A second name without a count was left by an older version of the program, which kept
    // it only while it carried the file over: all of it is in the log.
    int64_t carried = -1;
    if (mark != std::string::npos) {
      const std::string digits = rest.substr(mark + 1);
      if (digits.empty() ||
          !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
      }
      carried = std::strtoll(digits.c_str(), nullptr, 10);
    }
    OldLog old(folder, logName, folder.OpenForRead(name), carried);
    old.id_ = rest.substr(0, mark);
    old.name_ = name;
    if (carried < 0) old.carried_ = FdSize(old.fd_);
    return old;
  }

  const UniqueFd& fd() const { return fd_; }
  int64_t carried() const { return carried_; }
  // Where its carried bytes end in the live log (in the purge's own carry-over).
  int64_t liveEnd() const { return liveEnd_; }
  void SetLiveEnd(int64_t at) { liveEnd_ = at; }
  int round() const { return round_; }
  int64_t Size() const { return FdSize(fd_); }
  const std::string& logName() const { return logName_; }

  bool SameFileAs(const struct stat& st) const {
    const struct stat own = fd_.Stat();
    return own.st_dev == st.st_dev && own.st_ino == st.st_ino;
  }
  // Whether a node may still write to it: a process other than this one has it open.
  bool Held() const {
    const struct stat st = fd_.Stat();
    return HeldOpenElsewhere(st.st_dev, st.st_ino);
  }

  const std::string& id() const { return id_; }

  // Stages the count carried for the round that replaces the file whose second name has the
  // id round: a name beside the second name that holds only once that round's rename is
  // done (see kStagedMark), so that a power cut at any point leaves either count, never
  // bytes counted that the log lacks nor bytes the log has counted as missing.
  // (Where the replaced file has no second name, the count is only set after the rename.)
  void Stage(int64_t carried, const std::string& round) {
    if (carried == carried_) return;
    staged_ = carried;
    if (name_.empty() || round.empty()) return;
    stagedName_ = NameOf(logName_, id_, carried) + kStagedMark + round;
    folder_.Link(name_, folder_, stagedName_);
  }
  // Once the round's rename is done (and on disk): the staged count is the count.
  void CommitStaged() {
    if (!staged_) return;
    if (stagedName_.empty()) {
      SetCarried(*staged_);
    } else if (!name_.empty()) {
      const std::string name = NameOf(logName_, id_, *staged_);
      folder_.Remove(name_);
      folder_.Rename(stagedName_, folder_, name);
      name_ = name;
    }
    carried_ = *staged_;
    staged_.reset();
    stagedName_.clear();
  }

  // Records that its bytes up to carried are in the live log.
  void SetCarried(int64_t carried) {
    if (carried == carried_) return;
    if (!name_.empty()) {
      const std::string name = NameOf(logName_, id_, carried);
      folder_.Rename(name_, folder_, name);
      name_ = name;
    }
    carried_ = carried;
  }

  // Deletes the second name: everything of the file is in the live log. The file itself,
  // when that was its last name, is freed on the release thread. Returns what failed ("" when
  // nothing did): the second name then stays, and the next run sees it.
  std::string Retire() {
    if (name_.empty()) return {};
    std::string failure;
    try {
      folder_.Remove(name_);
      folder_.files().ReleaseInBackground(std::move(fd_));
    } catch (const ProgramError& error) {
      failure = error.what();
    }
    name_.clear();
    return failure;
  }

 private:
  OldLog(Folder folder, std::string logName, UniqueFd fd, int64_t carried)
      : folder_(std::move(folder)),
        logName_(std::move(logName)),
        fd_(std::move(fd)),
        carried_(carried) {}

  static std::string NameOf(const std::string& logName, const std::string& id, int64_t carried) {
    return logName + kOldInfix + id + kCarriedMark + std::to_string(carried);
  }

  Folder folder_;
  std::string logName_, id_, name_;
  UniqueFd fd_;
  int64_t carried_ = 0;
  std::optional<int64_t> staged_;
  std::string stagedName_;
  int64_t liveEnd_ = 0;
  int round_ = 0;
};

using OldLogs = std::vector<OldLog>;

using Watched = std::vector<const OldLog*>;

std::vector<int64_t> Sizes(const Watched& watched) {
  std::vector<int64_t> sizes;
  for (const OldLog* old : watched) sizes.push_back(old->Size());
  return sizes;
}

// Lines and records end with LF (CR LF); a Ctrl-Z that DOS left is an end mark too.
bool IsLineEnd(char c) { return c == '\n' || c == '\x1A'; }
// Longer than any line or record: the unfinished end of a file is looked for within it.
constexpr std::size_t kTailWindow = 64 * 1024;

// The unfinished last line of the first size bytes of file: what follows its last line end,
// empty when it ends with one (or is empty).
std::string OpenTail(const UniqueFd& file, int64_t size) {
  const int64_t from = std::max<int64_t>(0, size - static_cast<int64_t>(kTailWindow));
  std::string bytes = ReadRange(file, from, static_cast<std::size_t>(size - from));
  const auto end = std::find_if(bytes.rbegin(), bytes.rend(), IsLineEnd);
  return bytes.substr(static_cast<std::size_t>(bytes.rend() - end));
}

// The offset just after the last line end among the bytes [from, to) of file, or from when
// there is none.
int64_t LastLineEnd(const UniqueFd& file, int64_t from, int64_t to) {
  while (to > from) {
    const int64_t start = std::max<int64_t>(from, to - static_cast<int64_t>(kTailWindow));
    const std::string bytes = ReadRange(file, start, static_cast<std::size_t>(to - start));
    const auto end = std::find_if(bytes.rbegin(), bytes.rend(), IsLineEnd);
    if (end != bytes.rend()) return start + static_cast<int64_t>(bytes.rend() - end);
    to = start;
  }
  return from;
}

bool AnyLate(const Watched& watched) {
  return std::any_of(watched.begin(), watched.end(),
                     [](const OldLog* old) { return old->Size() > old->carried(); });
}

// Waits until no watched file has grown for two ticks (a node that opened one just before
// the rename writes its line within that time); false when the budget, counted from start,
// ran out first.
bool WaitQuiet(ProgramContext& ctx, const Watched& watched, uint32_t start, uint32_t budget) {
  std::vector<int64_t> sizes = Sizes(watched);
  for (int calm = 0; calm < 2;) {
    if (ctx.clock->Ticks() - start >= budget) return false;
    WaitTicks(ctx, 1);
    std::vector<int64_t> now = Sizes(watched);
    calm = now == sizes ? calm + 1 : 0;
    sizes = std::move(now);
  }
  return true;
}

// What of each old file's late bytes may go after the first liveSize bytes of the live log,
// whose unfinished last line is liveTail: the offset each is carried to (its carried count
// where nothing of it goes), and whether a piece that nobody can finish any more needs a line
// end. Late lines never land inside a line: they go only where the live log ends with a line
// end, or where its unfinished line is the one whose rest they bring (the old file ends, as
// far as it is carried, in that same line). Of a file a node still holds only whole lines
// go; its unfinished last line waits for its end, and the next round takes it whole.
struct CarryPlan {
  std::vector<int64_t> upTo;
  std::vector<bool> completed;  // a line end is added after the piece
  bool any = false;
};

CarryPlan PlanCarry(const OldLogs& olds, std::string liveTail) {
  CarryPlan plan;
  for (const OldLog& old : olds) {
    plan.upTo.push_back(old.carried());
    plan.completed.push_back(false);
    int64_t size = old.Size();
    if (size <= old.carried()) continue;
    if (!liveTail.empty() && OpenTail(old.fd(), old.carried()) != liveTail) continue;
    int64_t end = LastLineEnd(old.fd(), old.carried(), size);
    if (end < size && !old.Held()) {
      // Nobody holds the file, so its size can change no more (it is read again: the rest of
      // the line may have come just before the node let go). Its unfinished end can never be
      // finished: it goes as a line of its own, so that what follows it starts one.
      size = old.Size();
      end = LastLineEnd(old.fd(), old.carried(), size);
      if (end < size) {
        end = size;
        plan.completed.back() = true;
      }
    }
    if (end == old.carried()) continue;
    plan.upTo.back() = end;
    liveTail.clear();
    plan.any = true;
  }
  return plan;
}

// One round of carrying over: what reached the old files beyond their carried bytes, as far
// as PlanCarry lets it go now; false when nothing could (the live log ends inside a line that
// a node is writing, or only the start of a line has arrived). Nothing is ever written into
// the live log, where a node that writes at the size it saw on opening would overwrite it:
// the live log is copied to a private file, the late bytes follow, the live log's own growth
// after that, and the private file is renamed over the log. The live log then becomes an old
// file too.
// closed gets the unfinished ends that were closed with a line end.
bool CarryOverRound(const FileHost& files, const std::string& target, OldLogs& olds, int round,
                    std::vector<std::string>& closed) {
  UniqueFd live = OpenFd(files, target, O_RDONLY);
  const struct stat liveStat = live.Stat();
  const int64_t liveSize = liveStat.st_size;
  const CarryPlan plan = PlanCarry(olds, OpenTail(live, liveSize));
  if (!plan.any) return false;
  TempFile temp = TempBeside(files, target);
  UniqueFd out = OpenFd(files, temp.path(), O_WRONLY | O_APPEND);
  // The live log as far as its end was looked at: what it gained since follows the late lines.
  int64_t liveCopied = AppendRange(live, 0, out, liveSize);
  for (std::size_t i = 0; i < olds.size(); ++i) {
    AppendRange(olds[i].fd(), olds[i].carried(), out, plan.upTo[i]);
    if (plan.completed[i]) {
      AppendBytes(out, "\r\n");
      closed.push_back(OpenTail(olds[i].fd(), plan.upTo[i]));
    }
  }
  liveCopied += AppendRange(live, liveCopied, out);
  KeepModeAndOwner(out, liveStat);
  out.Sync();
  // The last growth goes in right before the rename, so that the moment in which a node's
  // line can still reach the file being replaced is as short as it can be; those bytes are
  // flushed after the rename, and until then they are on disk in the old file as well.
  const int64_t synced = liveCopied;
  liveCopied += AppendRange(live, liveCopied, out);
  // As in CarryInOrderRound: the count of what is on disk, the rest once it is.
  OldLog replaced = OldLog::Link(files, target, std::move(live), synced, round);
  for (std::size_t i = 0; i < olds.size(); ++i) olds[i].Stage(plan.upTo[i], replaced.id());
  RenameFile(files, temp.path(), target);
  temp.Keep();
  out.Sync();
  out.Close();
  SyncFolder(files, DirName(target));
  for (OldLog& old : olds) old.CommitStaged();
  replaced.SetCarried(liveCopied);
  olds.push_back(std::move(replaced));
  SyncFolder(files, DirName(target));
  return true;
}

// The purge stands; the account, standard error and LORVANT.ERR say which name stays and
// why, as for a side file that could not be deleted.
void WarnSecondNameStays(ProgramContext& ctx, const std::string& failure) {
  const std::string message =
      "Warning: the old log's second name could not be deleted; the purge is complete";
  const std::string what = failure + "; the next run deletes it";
  ctx.screen->Notice(message);
  ctx.screen->Notice(what);
  LogOrderlyStop(ctx, message, {what});
}

// An old file that no process holds and whose bytes are all in the live log can receive
// nothing more: its second name goes. (Held is asked first: once nobody holds the file, its
// size can no longer change.)
void RetireFinished(ProgramContext& ctx, OldLogs& olds) {
  for (auto it = olds.begin(); it != olds.end();) {
    if (!it->Held() && it->Size() == it->carried()) {
      const std::string failure = it->Retire();
      if (!failure.empty()) WarnSecondNameStays(ctx, failure);
      it = olds.erase(it);
    } else {
      ++it;
    }
  }
}

// How far an old file's bytes may go into the live log now: all of them, but of a file a
// node still holds only whole lines (the holder writes the rest of its last line to that same
// file, and the next round takes it whole). The unfinished end of a file nobody holds goes
// as it is: a node that writes a line in pieces and opens the log for each one writes its
// rest to a later file, whose bytes follow.
int64_t TakeableEnd(const OldLog& old) {
  const int64_t size = old.Size();
  if (size <= old.carried()) return old.carried();
  const int64_t end = LastLineEnd(old.fd(), old.carried(), size);
  if (end == size || old.Held()) return end;
  // Nobody holds it, so its size can change no more (it is read again: the rest may have
  // come just before the node let go).
  return old.Size();
}

// One round of the purge's carry-over. A node writes to the file that is the log when it
// opens it, so the files that were the log hold each node's writes in order, file after
// file: every old file's bytes, as far as they are carried, lie in the live log in the order
// in which the files were the log, each ending at its liveEnd, and what nodes wrote to the
// live log itself follows. Whatever reaches an old file late goes right after that file's
// carried bytes, before everything that follows them: the live log is copied to a private
// file range by range with each old file's new bytes put in at its place, and the private
// file is renamed over the log, which becomes an old file too. completion, when given, goes
// after all of it (the live log's unfinished end closed), and only when the live log did not
// grow meanwhile. False when there was nothing to carry. Nothing is ever written into the
// live log, where a node that writes at the size it saw on opening would overwrite it.
bool CarryInOrderRound(const FileHost& files, const std::string& target, OldLogs& olds, int round,
                       std::string_view completion = {}) {
  std::vector<int64_t> upTo;
  bool any = !completion.empty();
  for (const OldLog& old : olds) {
    upTo.push_back(TakeableEnd(old));
    any = any || upTo.back() > old.carried();
  }
  if (!any) return false;
  UniqueFd live = OpenFd(files, target, O_RDONLY);
  const struct stat liveStat = live.Stat();
  TempFile temp = TempBeside(files, target);
  UniqueFd out = OpenFd(files, temp.path(), O_WRONLY | O_APPEND);
  int64_t copied = 0, written = 0;
  std::vector<int64_t> ends;
  for (std::size_t i = 0; i < olds.size(); ++i) {
    const int64_t range = AppendRange(live, copied, out, olds[i].liveEnd());
    if (range != olds[i].liveEnd() - copied) {
      throw ProgramError(kDeviceIoError, "read", target, "the log is shorter than it was");
    }
    copied += range;
    written += range + AppendRange(olds[i].fd(), olds[i].carried(), out, upTo[i]);
    ends.push_back(written);
  }
  int64_t liveCopied = copied + AppendRange(live, copied, out);
  if (!completion.empty()) {
    AppendBytes(out, completion);
    if (live.Length() != liveCopied) return false;  // a node writes the log after all
  }
  KeepModeAndOwner(out, liveStat);
  out.Sync();
  const int64_t synced = liveCopied;
  // The last growth goes in right before the rename, so that the moment in which a node's
  // line can still reach the file being replaced is as short as it can be (a flush there
  // would leave time for a busy node's next lines, and for another round); those bytes are
  // flushed after the rename, and until then they are on disk in the old file as well.
  if (completion.empty()) liveCopied += AppendRange(live, liveCopied, out);
  written += liveCopied - copied + static_cast<int64_t>(completion.size());
  // The replaced file's second name counts what is on disk in the new log, and the last
  // growth only once it is: a power cut between them carries those bytes again rather than
  // lose them. The other old files' new counts (bytes on disk before the rename) are staged
  // beside their second names and hold once the rename is done.
  OldLog replaced = OldLog::Link(files, target, std::move(live), synced, round);
  // What still reaches it goes after all of it (after a completion too: that was certain).
  replaced.SetLiveEnd(written);
  for (std::size_t i = 0; i < olds.size(); ++i) olds[i].Stage(upTo[i], replaced.id());
  RenameFile(files, temp.path(), target);
  temp.Keep();
  out.Sync();
  out.Close();
  SyncFolder(files, DirName(target));
  for (std::size_t i = 0; i < olds.size(); ++i) {
    olds[i].CommitStaged();
    olds[i].SetLiveEnd(ends[i]);
  }
  replaced.SetCarried(liveCopied);
  olds.push_back(std::move(replaced));
  SyncFolder(files, DirName(target));
  return true;
}

// Carries over what reaches the old files, in rounds until they stay as they are, for budget
// ticks at most, and then for the file replaced last a little longer; the old files that a
// node still holds keep their second names, with their counts, for the next run. Late lines
// that cannot go yet (the live log ends inside a line) are waited for in the same time, and
// are left under their second names for the next run when it runs out. carry(round) makes
// one round: false when nothing could go. round counts the rounds made, from 1.
void CarryLateLines(ProgramContext& ctx, OldLogs& olds, uint32_t budget, int& round,
                    const std::function<bool(int)>& carry) {
  const uint32_t start = ctx.clock->Ticks();
  bool spent = false;
  for (int after = 0; !olds.empty();) {
    Watched watched;
    for (const OldLog& old : olds) {
      if (!spent || old.round() == round - 1) watched.push_back(&old);
    }
    if (watched.empty()) break;
    const bool quiet = spent ? WaitQuiet(ctx, watched, ctx.clock->Ticks(), kSettleTicks)
                             : WaitQuiet(ctx, watched, start, budget);
    spent = spent || !quiet;
    const bool late = AnyLate(watched);
    if (late && carry(round)) ++round;
    RetireFinished(ctx, olds);
    if (!late || (spent && ++after > kRoundsAfterBudget)) break;
  }
}

// The live log's unfinished last entry (a caller record cut short), when it is certain that
// nothing will finish it: no old file is left to carry, no process holds the log, and it
// has not grown until the carry-over's time limit (counted from start) ran out. It is then
// closed with what completeTail gives for it, in one more round; what that returns is the
// unfinished entry that was closed, empty when none was.
std::string CloseUnfinishedEnd(ProgramContext& ctx, const std::string& target, OldLogs& olds,
                               int& round, uint32_t start, uint32_t budget,
                               const std::function<std::string(std::string_view)>& completeTail) {
  if (!olds.empty()) return "";
  const Folder folder = Folder::OfFile(ctx.files, target);
  const struct stat st = folder.Stat(BaseName(target));
  const std::string tail = [&] {
    UniqueFd live = OpenFd(ctx.files, target, O_RDONLY);
    return OpenTail(live, live.Length());
  }();
  if (tail.empty()) return "";
  const std::string completion = completeTail(tail);
  if (completion.empty()) return "";
  while (ctx.clock->Ticks() - start < budget) {
    WaitTicks(ctx, 1);
    const struct stat now = folder.Stat(BaseName(target));
    if (now.st_ino != st.st_ino || now.st_size != st.st_size) return "";
  }
  if (HeldOpenElsewhere(st.st_dev, st.st_ino)) return "";
  if (!CarryInOrderRound(ctx.files, target, olds, round, completion)) return "";
  ++round;
  return tail;
}

// mkstemp fills its six characters from letters and digits only: the old log's second name
// (LOG.lorvant-old-PID-N+BYTES) never has this form.
bool IsTempFileOf(const std::string& name, const std::string& logName) {
  const std::string prefix = logName + kTempInfix;
  if (name.size() != prefix.size() + kTempUniqueChars || name.compare(0, prefix.size(), prefix))
    return false;
  return std::all_of(name.begin() + prefix.size(), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// The old logs that earlier runs left in folder, by the log they belong to. A second name of
// the live log itself (a run killed between the link and the rename) is only a second name:
// it goes at once.
// The counts that a carry-over round staged (kStagedMark) and a kill or a power cut left
// staged: where that round's rename was done (the file it replaced, known by its second name,
// is no longer the log), the staged count becomes the count and the name with the old one
// goes; otherwise the staged name goes.
void SettleStagedCounts(const Folder& folder) {
  const std::vector<std::string> names = folder.List();
  auto same = [&](const std::string& a, const std::string& b) {
    const struct stat x = folder.Stat(a), y = folder.Stat(b);
    return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
  };
  for (const std::string& staged : names) {
    const std::size_t infix = staged.rfind(kOldInfix), at = staged.rfind(kStagedMark);
    if (infix == std::string::npos || infix == 0 || at == std::string::npos || at < infix ||
        folder.Kind(staged) != EntryKind::kFile) {
      continue;
    }
    try {
      const std::string logName = staged.substr(0, infix);
      const std::string counted = staged.substr(0, at);
      const std::string prefix = counted.substr(0, counted.rfind(kCarriedMark) + 1);
      const std::string roundPrefix = logName + kOldInfix + staged.substr(at + 1) + kCarriedMark;
      bool renamed = false;
      for (const std::string& name : names) {
        if (name.starts_with(roundPrefix) && name.find(kStagedMark) == std::string::npos &&
            folder.Kind(name) == EntryKind::kFile) {
          renamed = !same(name, logName);
        }
      }
      if (!renamed) {
        folder.Remove(staged);
        continue;
      }
      for (const std::string& name : names) {
        if (name != staged && name.starts_with(prefix) &&
            name.find(kStagedMark) == std::string::npos && folder.Kind(name) == EntryKind::kFile &&
            same(name, staged)) {
          folder.Remove(name);
        }
      }
      folder.Rename(staged, folder, counted);
    } catch (const ProgramError&) {
      // Left as it is for the next run.
    }
  }
}

std::vector<std::pair<std::string, OldLogs>> FoundOldLogs(const Folder& folder) {
  SettleStagedCounts(folder);
  std::vector<std::pair<std::string, OldLogs>> found;
  for (const std::string& name : folder.List()) {
    if (name.find(kOldInfix) == std::string::npos) continue;
    if (folder.Kind(name) == EntryKind::kLink) {
      folder.Remove(name);  // never made by us: removed as a link
      continue;
    }
    std::optional<OldLog> old;
    try {
      old = OldLog::Found(folder, name);
    } catch (const ProgramError&) {
      continue;  // not a file we can read: not ours
    }
    if (!old) continue;
    struct stat live = folder.Stat(old->logName());
    if (old->SameFileAs(live)) {
      old->Retire();
      continue;
    }
    auto it = std::find_if(found.begin(), found.end(),
                           [&](const auto& entry) { return entry.first == old->logName(); });
    if (it == found.end()) it = found.insert(found.end(), {old->logName(), OldLogs{}});
    it->second.push_back(std::move(*old));
  }
  return found;
}

// The log the scan read, for the replacement: the same open file, once the name in its
// folder still stands for it.
UniqueFd HeldLog(const FileHost& files, const std::string& target, const UniqueFd& scanned) {
  if (!Folder::OfFile(files, target).StillNames(BaseName(target), scanned)) {
    throw ProgramError(kPathFileAccessError, "open", target,
                       "the log is no longer the file the scan read");
  }
  return scanned.Duplicate();
}

void MaybeInjectFault(ProgramContext& ctx, std::string_view step) {
  if (ctx.injectFault) ctx.injectFault(step);
}

}  // namespace

void RemoveLeftoverTempFiles(const FileHost& files, const std::string& logHost) {
  try {
    const std::string target = ReplaceTarget(files, logHost);
    Folder folder = Folder::OfFile(files, target);
    for (const std::string& name : folder.List()) {
      // A link at such a name goes as a link.
      if (IsTempFileOf(name, BaseName(target))) folder.Remove(name);
    }
  } catch (const ProgramError&) {
    // Nothing depends on it: the next run tries again.
  }
}

void DrainOldLogs(ProgramContext& ctx, const std::string& logHost) {
  try {
    const std::string target = ReplaceTarget(ctx.files, logHost);
    Folder folder = Folder::OfFile(ctx.files, target);
    for (auto& [logName, olds] : FoundOldLogs(folder)) {
      const std::string log = folder.PathOf(logName);
      std::vector<std::string> closed;
      int round = 1;
      CarryLateLines(ctx, olds, 0, round,
                     [&](int r) { return CarryOverRound(ctx.files, log, olds, r, closed); });
      // Nobody holds those files any more, and they did not change since the run before:
      // nothing can finish such a line.
      for (const std::string& piece : closed) {
        ctx.screen->Report("Unfinished, closed with a line end (nobody writes it any more) > " +
                           Shown(piece));
      }
    }
  } catch (const ProgramError&) {
    // The second names stay, with their counts, for the next run.
  }
}

LogReplaceResult ReplaceLog(ProgramContext& ctx, const std::string& logHost,
                            const std::string& newHost, int64_t scannedBytes,
                            const std::function<void()>& beforeRename, const UniqueFd* scannedLog,
                            const std::function<std::string(std::string_view)>& completeTail) {
  LogReplaceResult result;
  std::string target;
  OldLogs olds;
  // From the move of the purged entries into the pending folder to the end of the carry-over
  // the program does not stop for a signal: a stop there would leave late lines on the old
  // file only.
  std::optional<InterruptShield> shield;
  try {
    target = ReplaceTarget(ctx.files, logHost);
    UniqueFd old = scannedLog != nullptr ? HeldLog(ctx.files, target, *scannedLog)
                                         : OpenFd(ctx.files, target, O_RDONLY);
    const struct stat oldStat = old.Stat();
    TempFile temp = TempBeside(ctx.files, target);
    int16_t copyResult = 0;
    std::optional<ProgramError> copyFailure;
    CopyFile(ctx, newHost, temp.path(), copyResult, copyFailure);
    if (copyResult != 0) return {false, "copy failed", copyFailure, std::nullopt};
    UniqueFd out = OpenFd(ctx.files, temp.path(), O_WRONLY | O_APPEND);
    const int64_t keptPart = out.Length();
    int64_t carried = scannedBytes + AppendRange(old, scannedBytes, out);
    KeepModeAndOwner(out, oldStat);
    out.Sync();
    shield.emplace(ctx);
    beforeRename();
    // As in every round of the carry-over: the last growth right before the rename.
    const int64_t synced = carried;
    carried += AppendRange(old, carried, out);
    // Its second name counts what is on disk in the new log; the last growth once it is.
    olds.push_back(OldLog::Link(ctx.files, target, std::move(old), synced));
    olds.back().SetLiveEnd(keptPart + carried - scannedBytes);
    RenameFile(ctx.files, temp.path(), target);
    temp.Keep();
    result.replaced = true;
    // The log is replaced, whatever happens now: a failure to flush it is reported as such.
    try {
      MaybeInjectFault(ctx, "flush after rename");
      out.Sync();
      out.Close();
    } catch (const ProgramError& error) {
      result.flushFailure = error;
    }
    olds.back().SetCarried(carried);
  } catch (const ProgramError& error) {
    // Not replaced: the second name is only another name of the log as it is.
    for (OldLog& o : olds) o.Retire();
    return {false, Describe(error), error, std::nullopt};
  }
  // A failure from here on is no longer one of the replacement, and goes to the error
  // handler. What a node wrote to the old file around the rename follows it.
  Guarded(ctx, [&] {
    SyncFolder(ctx.files, DirName(target));
    const uint32_t start = ctx.clock->Ticks();
    int round = 1;
    auto carry = [&](int r) { return CarryInOrderRound(ctx.files, target, olds, r); };
    CarryLateLines(ctx, olds, kCarryOverTicks, round, carry);
    if (!completeTail) return;
    const std::string closed =
        CloseUnfinishedEnd(ctx, target, olds, round, start, kCarryOverTicks, completeTail);
    if (closed.empty()) return;
    ctx.screen->Report("Unfinished, completed (nobody writes the log any more) > " + Shown(closed));
    // What a node still wrote to the file just replaced follows the completed entry.
    CarryLateLines(ctx, olds, 0, round, carry);
  });
  return result;
}

}  // namespace lorvant
