#include "system/folder.h"

#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <utility>

#include "system/program_error.h"

namespace lorvant {
namespace {

constexpr int kBadFileName = 64;
constexpr int kPathFileAccessError = 75;
constexpr int kPathNotFound = 76;
constexpr int kRenameAcrossDisks = 74;

// A name inside one folder: never a path, never "." or "..".
void CheckName(const std::string& name, const std::string& folder) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos) {
    throw ProgramError(kBadFileName, "name", folder + "/" + name, "not a name in the folder");
  }
}

bool SameRights(const FolderRights& a, const FolderRights& b) {
  return a.switched == b.switched && (!a.switched || (a.uid == b.uid && a.gid == b.gid));
}

// Clears O_NONBLOCK, which the opens use so that a FIFO swapped in never blocks them.
void ClearNonBlocking(int fd, const std::string& path) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    int err = errno;
    ::close(fd);
    ThrowErrno(err, "fcntl", path);
  }
}

// The descriptor of a regular file just opened, or a refusal (it is closed then).
UniqueFd RegularOrRefused(int fd, const std::string& path) {
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    ThrowErrno(err, "fstat", path);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    throw ProgramError(kPathFileAccessError, "open", path,
                       S_ISDIR(st.st_mode) ? "is a directory" : "is not a regular file");
  }
  ClearNonBlocking(fd, path);
  return UniqueFd(fd, path);
}

std::string RandomLettersAndDigits(std::size_t n) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += kAlphabet[pick(device)];
  return text;
}

}  // namespace

// ---- UniqueFd ------------------------------------------------------------------------------

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

UniqueFd::UniqueFd(UniqueFd&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

int UniqueFd::Release() { return std::exchange(fd_, -1); }

int FsyncErrno(int fd) {
  int result;
  do {
    result = ::fsync(fd);
  } while (result != 0 && errno == EINTR);
  return result != 0 && errno != EINVAL && errno != EROFS ? errno : 0;
}

void UniqueFd::Sync() {
  if (const int error = FsyncErrno(fd_)) ThrowErrno(error, "fsync", path_);
}

void UniqueFd::Close() {
  if (fd_ < 0) return;
  int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0 && errno != EINTR) ThrowErrno(errno, "close", path_);
}

// ---- Rights --------------------------------------------------------------------------------

FolderRights RightsFor(uid_t euid, uid_t ownerUid, gid_t ownerGid) {
  FolderRights rights;
  if (euid != 0 || ownerUid == 0) return rights;
  rights.switched = true;
  rights.uid = ownerUid;
  rights.gid = ownerGid;
  rights.groups = {ownerGid};
  struct passwd entry;
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(ownerUid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
    rights.gid = found->pw_gid;
    int count = 64;
    std::vector<gid_t> groups(count);
    if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
      groups.resize(count);
      ::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count);
    }
    groups.resize(std::max(count, 0));
    rights.groups = groups.empty() ? std::vector<gid_t>{rights.gid} : groups;
  }
  return rights;
}

AsFolderOwner::AsFolderOwner(const FolderRights& rights) : rights_(rights) {
  if (!rights_.switched) return;
  int count = ::getgroups(0, nullptr);
  savedGroups_.resize(std::max(count, 0));
  if (count > 0) savedGroups_.resize(std::max(::getgroups(count, savedGroups_.data()), 0));
  // The groups first, while the process still has every right to set them.
  const bool groupsSet = ::setgroups(rights_.groups.size(), rights_.groups.data()) == 0;
  savedGid_ = static_cast<gid_t>(::setfsgid(rights_.gid));
  savedUid_ = static_cast<uid_t>(::setfsuid(rights_.uid));
  // setfsuid tells no failure: asking with an invalid id returns the one in force. Without
  // the owner's rights (a root without CAP_SETUID) nothing is done in the folder at all.
  const bool switched = groupsSet &&
                        static_cast<gid_t>(::setfsgid(static_cast<gid_t>(-1))) == rights_.gid &&
                        static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))) == rights_.uid;
  if (!switched) {
    Restore();
    throw ProgramError(kPathFileAccessError, "setfsuid", "",
                       "cannot take the rights of the folder's owner (uid " +
                           std::to_string(rights_.uid) + "); run as that user");
  }
}

void AsFolderOwner::Restore() {
  ::setfsuid(savedUid_);
  ::setfsgid(savedGid_);
  ::setgroups(savedGroups_.size(), savedGroups_.data());
}

AsFolderOwner::~AsFolderOwner() {
  if (rights_.switched) Restore();
}

// ---- Folder --------------------------------------------------------------------------------

Folder::Folder(int fd, std::string path) : fd_(fd, std::move(path)) {
  struct stat st = StatSelf();
  rights_ = RightsFor(::geteuid(), st.st_uid, st.st_gid);
}

Folder Folder::Open(const std::string& hostPath) {
  const std::string path = hostPath.empty() ? "." : hostPath;
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      throw ProgramError(kPathNotFound, "open", path, "the folder does not exist");
    }
    ThrowErrno(errno, "open", path);
  }
  return Folder(fd, path);
}

Folder Folder::OfFile(const std::string& hostPath) { return Open(DirName(hostPath)); }

std::string Folder::PathOf(const std::string& name) const {
  if (path() == "/") return "/" + name;
  return path() + "/" + name;
}

Folder Folder::Sub(const std::string& name) const {
  CheckName(name, path());
  int fd;
  {
    AsFolderOwner as(rights_);
    fd = ::openat(fd_.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
  if (fd < 0) {
    int err = errno;
    if (Kind(name) == EntryKind::kLink) LinkRefused("open", PathOf(name));
    if (err == ENOENT || err == ENOTDIR) {
      throw ProgramError(kPathNotFound, "open", PathOf(name), "the folder does not exist");
    }
    ThrowErrno(err, "open", PathOf(name));
  }
  return Folder(fd, PathOf(name));
}

bool Folder::MakeSub(const std::string& name, mode_t mode) const {
  CheckName(name, path());
  int result;
  {
    AsFolderOwner as(rights_);
    result = ::mkdirat(fd_.get(), name.c_str(), mode);
  }
  if (result == 0) return true;
  int err = errno;
  EntryKind kind = Kind(name);
  if (err == EEXIST && kind == EntryKind::kFolder) return false;
  if (kind == EntryKind::kLink) LinkRefused("mkdir", PathOf(name));
  ThrowErrno(err, "mkdir", PathOf(name));
}

void Folder::RemoveSub(const std::string& name) const {
  CheckName(name, path());
  AsFolderOwner as(rights_);
  if (::unlinkat(fd_.get(), name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
    ThrowErrno(errno, "rmdir", PathOf(name));
  }
}

EntryKind Folder::Kind(const std::string& name) const {
  struct stat st;
  int result;
  {
    AsFolderOwner as(rights_);
    result = ::fstatat(fd_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW);
  }
  if (result != 0) return EntryKind::kMissing;
  if (S_ISLNK(st.st_mode)) return EntryKind::kLink;
  if (S_ISREG(st.st_mode)) return EntryKind::kFile;
  if (S_ISDIR(st.st_mode)) return EntryKind::kFolder;
  return EntryKind::kOther;
}

struct stat Folder::Stat(const std::string& name) const {
  CheckName(name, path());
  struct stat st;
  AsFolderOwner as(rights_);
  if (::fstatat(fd_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    ThrowErrno(errno, "stat", PathOf(name));
  }
  return st;
}

struct stat Folder::StatSelf() const {
  struct stat st;
  if (::fstat(fd_.get(), &st) != 0) ThrowErrno(errno, "stat", path());
  return st;
}

std::vector<std::string> Folder::List() const {
  std::vector<std::string> names;
  AsFolderOwner as(rights_);
  int copy = ::openat(fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) ThrowErrno(errno, "opendir", path());
  DIR* dir = ::fdopendir(copy);
  if (dir == nullptr) {
    int err = errno;
    ::close(copy);
    ThrowErrno(err, "opendir", path());
  }
  errno = 0;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  int err = errno;
  ::closedir(dir);
  if (err != 0) ThrowErrno(err, "readdir", path());
  std::sort(names.begin(), names.end());
  return names;
}

UniqueFd Folder::Create(const std::string& name, mode_t mode, int access) const {
  CheckName(name, path());
  int fd;
  {
    AsFolderOwner as(rights_);
    fd = ::openat(fd_.get(), name.c_str(),
                  access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
  }
  if (fd < 0) {
    int err = errno;
    if (err == EEXIST && Kind(name) == EntryKind::kLink) LinkRefused("create", PathOf(name));
    ThrowErrno(err, "create", PathOf(name));
  }
  return UniqueFd(fd, PathOf(name));
}

UniqueFd Folder::CreateTemp(const std::string& prefix, mode_t mode, std::string* name) const {
  for (int attempt = 0;; ++attempt) {
    std::string candidate = prefix + RandomLettersAndDigits(6);
    try {
      UniqueFd fd = Create(candidate, mode, O_RDWR);
      *name = candidate;
      return fd;
    } catch (const ProgramError& error) {
      // Someone else's file (or link) at that name: another name, a hundred times at most.
      if (attempt >= 100 || Kind(candidate) == EntryKind::kMissing) throw;
    }
  }
}

UniqueFd Folder::OpenForWrite(const std::string& name, int access, mode_t mode) const {
  CheckName(name, path());
  const std::string path = PathOf(name);
  int fd;
  {
    AsFolderOwner as(rights_);
    struct stat st;
    if (::fstatat(fd_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISLNK(st.st_mode)) LinkRefused("open", path);
      // Never opened: opening a device or a FIFO can do something by itself.
      if (!S_ISREG(st.st_mode)) {
        throw ProgramError(kPathFileAccessError, "open", path,
                           S_ISDIR(st.st_mode) ? "is a directory" : "is not a regular file");
      }
    }
    fd = ::openat(fd_.get(), name.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                  mode);
  }
  if (fd < 0) {
    int err = errno;
    if (err == ELOOP || Kind(name) == EntryKind::kLink) LinkRefused("open", path);
    ThrowErrno(err, "open", path);
  }
  return RegularOrRefused(fd, path);
}

UniqueFd Folder::OpenForRead(const std::string& name) const {
  CheckName(name, path());
  const std::string path = PathOf(name);
  int fd;
  {
    AsFolderOwner as(rights_);
    fd = ::openat(fd_.get(), name.c_str(),
                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  }
  if (fd < 0) {
    int err = errno;
    if (err == ELOOP) LinkRefused("open", path);
    ThrowErrno(err, "open", path);
  }
  return RegularOrRefused(fd, path);
}

UniqueFd Folder::OpenRootsFileForLocking(const std::string& name) const {
  CheckName(name, path());
  const std::string path = PathOf(name);
  int fd =
      ::openat(fd_.get(), name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (errno == ELOOP) LinkRefused("open", path);
    ThrowErrno(errno, "open", path);
  }
  UniqueFd file = RegularOrRefused(fd, path);
  struct stat st;
  if (::fstat(file.get(), &st) != 0) ThrowErrno(errno, "fstat", path);
  if (st.st_uid != 0) {
    throw ProgramError(kPathFileAccessError, "open", path, "not root's own file");
  }
  return file;
}

void Folder::Rename(const std::string& from, const Folder& to, const std::string& toName) const {
  CheckName(from, path());
  CheckName(toName, to.path());
  // One owner's rights for both ends: between folders of different owners the caller copies,
  // as it does between file systems.
  if (!SameRights(rights_, to.rights_)) {
    throw ProgramError(kRenameAcrossDisks, "rename", PathOf(from),
                       "the folders belong to different owners");
  }
  AsFolderOwner as(rights_);
  if (::renameat(fd_.get(), from.c_str(), to.fd_.get(), toName.c_str()) != 0) {
    ThrowErrno(errno, "rename", PathOf(from));
  }
}

bool Folder::Link(const std::string& from, const Folder& to, const std::string& toName) const {
  CheckName(from, path());
  CheckName(toName, to.path());
  if (!SameRights(rights_, to.rights_)) return false;
  AsFolderOwner as(rights_);
  if (::linkat(fd_.get(), from.c_str(), to.fd_.get(), toName.c_str(), 0) == 0) return true;
  if (errno == EPERM || errno == EXDEV || errno == EMLINK || errno == ENOTSUP) return false;
  ThrowErrno(errno, "link", PathOf(from));
}

void Folder::Remove(const std::string& name) const {
  CheckName(name, path());
  AsFolderOwner as(rights_);
  if (::unlinkat(fd_.get(), name.c_str(), 0) != 0 && errno != ENOENT) {
    ThrowErrno(errno, "unlink", PathOf(name));
  }
}

void Folder::Sync() const {
  if (const int error = FsyncErrno(fd_.get())) ThrowErrno(error, "fsync", path());
}

void LinkRefused(const std::string& operation, const std::string& linkPath) {
  throw ProgramError(kPathFileAccessError, operation, linkPath,
                     "a symbolic link stands at this name; it is not followed");
}

std::string DirName(const std::string& hostPath) {
  std::size_t slash = hostPath.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return hostPath.substr(0, slash);
}

std::string BaseName(const std::string& hostPath) {
  std::size_t slash = hostPath.find_last_of('/');
  return slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
}

}  // namespace lorvant
