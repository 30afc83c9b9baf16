/*
 * Makes chosen disk calls fail with a chosen error. A call first goes to Check, directly or
 * through CheckFd, which counts it and goes through rules_; an error found there is returned in
 * place of the real call, except that Close still closes. Calls on a descriptor are matched by the
 * name it was opened under, which Opened and Duplicate store in names_ and Close removes. The
 * counters, rules and names share mutex_, which is not held while the wrapped disk works.
 */
#include "support/fault_disk.h"

namespace lorvant {

// n counts from now, 1 being the next call, but is stored as a total: after 3 calls of op, n = 2
// gives 5, and the fifth call fails.
void FaultDisk::FailNth(DiskOp op, int n, int err) {
  std::lock_guard lock(mutex_);
  rules_.push_back({op, "", calls_[static_cast<int>(op)] + n, err});
}

// The 0 marks a rule that goes by name. It is not used up, and fails matching calls until Clear.
void FaultDisk::FailNamed(DiskOp op, const std::string& name, int err) {
  std::lock_guard lock(mutex_);
  rules_.push_back({op, name, 0, err});
}

void FaultDisk::FailNamed(const std::string& name, int err) {
  std::lock_guard lock(mutex_);
  // With no op set, the rule applies to whatever operation meets the name.
  rules_.push_back({std::nullopt, name, 0, err});
}

// Drops the rules only; the call counts and the names of open descriptors go on.
void FaultDisk::Clear() {
  std::lock_guard lock(mutex_);
  rules_.clear();
}

// Includes calls that were made to fail, as Check counts before it looks at the rules.
int FaultDisk::Calls(DiskOp op) const {
  std::lock_guard lock(mutex_);
  return calls_[static_cast<int>(op)];
}

int FaultDisk::Failed() const {
  std::lock_guard lock(mutex_);
  return failed_;
}

namespace {

// A star counts only at the end: "log*" matches "log" and "log.1" but not "lo", and "*" alone
// matches any name. Elsewhere it is an ordinary character.
bool Matches(const std::string& pattern, const std::string& name) {
  if (!pattern.empty() && pattern.back() == '*') {
    return name.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
  }
  return name == pattern;
}

}  // namespace

// Returns the error to report, or 0 to let the call through. Rules are tried in the order they
// were added, and the first that fits decides.
int FaultDisk::Check(DiskOp op, std::initializer_list<const std::string*> names) {
  std::lock_guard lock(mutex_);
  const int call = ++calls_[static_cast<int>(op)];
  for (auto rule = rules_.begin(); rule != rules_.end(); ++rule) {
    if (rule->op && *rule->op != op) continue;
    if (rule->nth != 0) {
      if (rule->nth != call) continue;
      // The error is copied first because erase destroys the rule. The loop is left at once, so
      // the iterator is not used again. Such a rule fires a single time.
      const int err = rule->err;
      rules_.erase(rule);
      ++failed_;
      return err;
    }
    for (const std::string* name : names) {
      // The name is null for a descriptor that names_ does not know, so only a counted rule can
      // fail that call.
      if (name != nullptr && Matches(rule->name, *name)) {
        ++failed_;
        return rule->err;
      }
    }
  }
  return 0;
}

int FaultDisk::CheckFd(DiskOp op, int fd) {
  std::string name;
  bool named = false;
  {
    // The name is copied and the lock released before Check, which takes the same lock itself.
    std::lock_guard lock(mutex_);
    auto found = names_.find(fd);
    named = found != names_.end();
    if (named) name = found->second;
  }
  return Check(op, {named ? &name : nullptr});
}

// Stores the name just as the program passed it, and that is what rules are compared with. *fd is
// read only on success; a name left from an earlier use of the number is overwritten.
int FaultDisk::Opened(int result, int* fd, const std::string& name) {
  std::lock_guard lock(mutex_);
  if (result == 0) names_[*fd] = name;
  return result;
}

int FaultDisk::OpenFolder(int dir, const std::string& name, bool followLink, int* fd) {
  // An injected error returns before the wrapped disk is asked, so nothing is opened and *fd is
  // not set.
  if (int err = Check(DiskOp::kOpenFolder, {&name})) return err;
  return Opened(DiskWrapper::OpenFolder(dir, name, followLink, fd), fd, name);
}
int FaultDisk::ReadLink(int dir, const std::string& name, std::string* target) {
  if (int err = Check(DiskOp::kReadLink, {&name})) return err;
  return DiskWrapper::ReadLink(dir, name, target);
}
int FaultDisk::Stat(int dir, const std::string& name, bool followLink, struct stat* st) {
  if (int err = Check(DiskOp::kStat, {&name})) return err;
  return DiskWrapper::Stat(dir, name, followLink, st);
}
int FaultDisk::StatOpen(int fd, struct stat* st) {
  // Counted together with Stat: one Stat and then one StatOpen are calls 1 and 2 of kStat.
  if (int err = CheckFd(DiskOp::kStat, fd)) return err;
  return DiskWrapper::StatOpen(fd, st);
}
int FaultDisk::List(int dir, std::vector<std::string>* names) {
  if (int err = CheckFd(DiskOp::kList, dir)) return err;
  return DiskWrapper::List(dir, names);
}
int FaultDisk::MakeFolder(int dir, const std::string& name, mode_t mode) {
  if (int err = Check(DiskOp::kMakeFolder, {&name})) return err;
  return DiskWrapper::MakeFolder(dir, name, mode);
}
int FaultDisk::RemoveFolder(int dir, const std::string& name) {
  if (int err = Check(DiskOp::kRemoveFolder, {&name})) return err;
  return DiskWrapper::RemoveFolder(dir, name);
}
int FaultDisk::SyncFolder(int dir) {
  if (int err = CheckFd(DiskOp::kSyncFolder, dir)) return err;
  return DiskWrapper::SyncFolder(dir);
}
int FaultDisk::Create(int dir, const std::string& name, int access, mode_t mode, int* fd) {
  if (int err = Check(DiskOp::kCreate, {&name})) return err;
  return Opened(DiskWrapper::Create(dir, name, access, mode, fd), fd, name);
}
int FaultDisk::OpenForRead(int dir, const std::string& name, bool followLink, int* fd) {
  if (int err = Check(DiskOp::kOpenForRead, {&name})) return err;
  return Opened(DiskWrapper::OpenForRead(dir, name, followLink, fd), fd, name);
}
int FaultDisk::OpenForWrite(int dir, const std::string& name, int access, mode_t mode, int* fd) {
  if (int err = Check(DiskOp::kOpenForWrite, {&name})) return err;
  return Opened(DiskWrapper::OpenForWrite(dir, name, access, mode, fd), fd, name);
}
int FaultDisk::Duplicate(int fd, int* copy) {
  if (int err = CheckFd(DiskOp::kDuplicate, fd)) return err;
  const int result = DiskWrapper::Duplicate(fd, copy);
  std::lock_guard lock(mutex_);
  auto found = names_.find(fd);
  // The copy answers to the same name as the original, so rules by name reach it too.
  if (result == 0 && found != names_.end()) names_[*copy] = found->second;
  return result;
}
int FaultDisk::Close(int fd) {
  const int err = CheckFd(DiskOp::kClose, fd);
  // A failed close still gives the descriptor back, as the host's does.
  const int result = DiskWrapper::Close(fd);
  std::lock_guard lock(mutex_);
  // The host hands descriptor numbers out again, and the next file must not be matched under this
  // one's name.
  names_.erase(fd);
  // The injected error wins over the real result.
  return err != 0 ? err : result;
}
int FaultDisk::Read(int fd, void* buffer, std::size_t n, std::size_t* got) {
  if (int err = CheckFd(DiskOp::kRead, fd)) return err;
  return DiskWrapper::Read(fd, buffer, n, got);
}
int FaultDisk::ReadAt(int fd, int64_t offset, void* buffer, std::size_t n, std::size_t* got) {
  // ReadAt shares its count with Read, as WriteAt does with Write, so an nth rule counts both
  // kinds.
  if (int err = CheckFd(DiskOp::kRead, fd)) return err;
  return DiskWrapper::ReadAt(fd, offset, buffer, n, got);
}
int FaultDisk::Write(int fd, const void* data, std::size_t n, std::size_t* put) {
  if (int err = CheckFd(DiskOp::kWrite, fd)) return err;
  return DiskWrapper::Write(fd, data, n, put);
}
int FaultDisk::WriteAt(int fd, int64_t offset, const void* data, std::size_t n, std::size_t* put) {
  if (int err = CheckFd(DiskOp::kWrite, fd)) return err;
  return DiskWrapper::WriteAt(fd, offset, data, n, put);
}
int FaultDisk::Truncate(int fd, int64_t length) {
  if (int err = CheckFd(DiskOp::kTruncate, fd)) return err;
  return DiskWrapper::Truncate(fd, length);
}
int FaultDisk::SetMode(int fd, mode_t mode) {
  if (int err = CheckFd(DiskOp::kSetMode, fd)) return err;
  return DiskWrapper::SetMode(fd, mode);
}
int FaultDisk::SetOwner(int fd, uid_t uid, gid_t gid) {
  if (int err = CheckFd(DiskOp::kSetOwner, fd)) return err;
  return DiskWrapper::SetOwner(fd, uid, gid);
}
int FaultDisk::Sync(int fd) {
  if (int err = CheckFd(DiskOp::kSync, fd)) return err;
  return DiskWrapper::Sync(fd);
}
int FaultDisk::CopyRange(int from, int to, std::size_t n, std::size_t* copied) {
  // Matched by the file written to; a rule naming only the source does not fail the copy.
  if (int err = CheckFd(DiskOp::kCopyRange, to)) return err;
  return DiskWrapper::CopyRange(from, to, n, copied);
}
int FaultDisk::Rename(int fromDir, const std::string& from, int toDir, const std::string& to) {
  // A rule on either the old or the new name fails the rename, and nothing is moved.
  if (int err = Check(DiskOp::kRename, {&from, &to})) return err;
  return DiskWrapper::Rename(fromDir, from, toDir, to);
}
int FaultDisk::Link(int fromDir, const std::string& from, int toDir, const std::string& to) {
  if (int err = Check(DiskOp::kLink, {&from, &to})) return err;
  return DiskWrapper::Link(fromDir, from, toDir, to);
}
int FaultDisk::Remove(int dir, const std::string& name) {
  if (int err = Check(DiskOp::kRemove, {&name})) return err;
  return DiskWrapper::Remove(dir, name);
}
int FaultDisk::Lock(int fd, LockKind kind, bool wait) {
  if (int err = CheckFd(DiskOp::kLock, fd)) return err;
  return DiskWrapper::Lock(fd, kind, wait);
}
int FaultDisk::LockRange(int fd, LockKind kind, int64_t start, int64_t length) {
  if (int err = CheckFd(DiskOp::kLock, fd)) return err;
  return DiskWrapper::LockRange(fd, kind, start, length);
}
int FaultDisk::TestLock(int fd, LockKind kind, int64_t start, int64_t length, bool* conflicts) {
  // The three lock calls share one count under kLock. On an injected error *conflicts is left as
  // it was.
  if (int err = CheckFd(DiskOp::kLock, fd)) return err;
  return DiskWrapper::TestLock(fd, kind, start, length, conflicts);
}

}  // namespace lorvant
