/*
 * Reaches files and folders through held descriptors and single names, so that a path already
 * walked is not looked up again for each operation. Folder::Open walks a host path one component
 * at a time and keeps the last descriptor, together with the folder's owner and the rights to act
 * with; the other Folder methods work relative to that descriptor. When root works in another
 * user's folder, AsFolderOwner takes on that user's file system rights for one block and gives
 * them back at its end. Opened files come back as UniqueFd, which closes itself, retries
 * interrupted calls and turns error codes into exceptions carrying the path. TempFile and
 * ReplaceFile build on both: write under a random name, sync, rename over the target, sync the
 * folder.
 */
#include "system/folder.h"

#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <random>
#include <utility>

#include "system/file_host.h"
#include "system/program_error.h"

namespace lorvant {
namespace {

// A name inside one folder: never a path, never "." or "..".
void CheckName(const std::string& name, const std::string& folder) {
  // A slash would let the name walk out of the folder whose descriptor it is used with. A NUL byte
  // would cut the name short in a C call: "a\0b" would pass here as one name and act on "a".
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos) {
    throw ProgramError(kBadFileName, "name", folder + "/" + name, "not a name in the folder");
  }
}

// Two unswitched rights are equal whatever ids they hold, because AsFolderOwner does nothing for
// either of them.
bool SameRights(const FolderRights& a, const FolderRights& b) {
  return a.switched == b.switched && (!a.switched || (a.uid == b.uid && a.gid == b.gid));
}

// Clears O_NONBLOCK, which the opens use so that a FIFO swapped in never blocks them.
void ClearNonBlocking(UniqueFd& file) {
  if (const int err = file.disk().SetBlocking(file.get(), true)) {
    ThrowErrno(err, "fcntl", file.path());
  }
}

// The descriptor of a regular file just opened, or a refusal (it is closed then).
UniqueFd RegularOrRefused(UniqueFd file) {
  // The check asks the descriptor and not the name, so it describes the very file that was opened,
  // even if the name has since been given to another one. The descriptor is held by value, which
  // is why each throw below closes it.
  struct stat st = file.Stat();
  if (!S_ISREG(st.st_mode)) {
    throw ProgramError(kPathFileAccessError, "open", file.path(),
                       S_ISDIR(st.st_mode) ? "is a directory" : "is not a regular file");
  }
  ClearNonBlocking(file);
  return file;
}

std::string RandomLettersAndDigits(std::size_t n) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  // The bounds are inclusive and sizeof counts the closing NUL: 62 characters make sizeof 63, so
  // the last index is 63 - 2 = 61.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += kAlphabet[pick(device)];
  return text;
}

}  // namespace

// ---- UniqueFd ------------------------------------------------------------------------------

UniqueFd::~UniqueFd() {
  // A failing close goes unnoticed here. Whoever must know that the data got out calls Close()
  // first.
  if (fd_ >= 0) disk_->Close(fd_);
}

// The source is left with -1, so only one of the two objects closes the descriptor.
UniqueFd::UniqueFd(UniqueFd&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), disk_(other.disk_) {}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far is closed before the new one is taken. Assigning an empty
    // UniqueFd is thus a way to close a file without an exception, as ~TempFile does.
    if (fd_ >= 0) disk_->Close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    disk_ = other.disk_;
  }
  return *this;
}

// The caller owns the descriptor from here on; the destructor and Close() then find -1 and do
// nothing.
int UniqueFd::Release() { return std::exchange(fd_, -1); }

int FsyncErrno(Disk& disk, int fd) {
  int result;
  do {
    result = disk.Sync(fd);
  } while (result == EINTR);
  // EINVAL and EROFS count as success: they tell that this kind of file or file system has nothing
  // it can sync, not that data was lost. Any other code is returned to the caller.
  return result != EINVAL && result != EROFS ? result : 0;
}

void UniqueFd::Sync() {
  if (const int error = FsyncErrno(*disk_, fd_)) ThrowErrno(error, "fsync", path_);
}

void UniqueFd::Close() {
  if (fd_ < 0) return;
  // The member is cleared before the close, so that a failed close is not repeated by the
  // destructor. Linux frees the number even when close reports an error, and by then another
  // thread may have been given it.
  int fd = std::exchange(fd_, -1);
  if (const int err = disk_->Close(fd)) ThrowErrno(err, "close", path_);
}

struct stat UniqueFd::Stat() const {
  struct stat st;
  if (const int err = disk_->StatOpen(fd_, &st)) ThrowErrno(err, "stat", path_);
  return st;
}

// A write may take only part of the data, so the loop goes on with what is left. If it throws, the
// bytes written up to then stay in the file.
void UniqueFd::WriteAll(std::string_view data) const {
  while (!data.empty()) {
    std::size_t put = 0;
    const int err = disk_->Write(fd_, data.data(), data.size(), &put);
    if (err == EINTR) continue;
    if (err != 0) ThrowErrno(err, "write", path_);
    // A write that takes nothing and reports no error would keep this loop running forever; it is
    // raised as a full disk instead.
    if (put == 0) ThrowErrno(ENOSPC, "write", path_);
    data.remove_prefix(put);
  }
}

void UniqueFd::WriteAllAt(int64_t offset, std::string_view data) const {
  while (!data.empty()) {
    std::size_t put = 0;
    const int err = disk_->WriteAt(fd_, offset, data.data(), data.size(), &put);
    if (err == EINTR) continue;
    if (err != 0) ThrowErrno(err, "write", path_);
    if (put == 0) ThrowErrno(ENOSPC, "write", path_);
    data.remove_prefix(put);
    // The offset moves along with the data: of 10 bytes for offset 100, a write that takes 4
    // leaves 6 bytes for offset 104.
    offset += static_cast<int64_t>(put);
  }
}

// Fills the whole buffer if the file has that many bytes. A result below n therefore means that
// the end of the file was reached, not that one read came back short.
std::size_t UniqueFd::ReadAt(int64_t offset, void* buffer, std::size_t n) const {
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < n) {
    std::size_t got = 0;
    const int err =
        disk_->ReadAt(fd_, offset + static_cast<int64_t>(done), out + done, n - done, &got);
    if (err == EINTR) continue;
    if (err != 0) ThrowErrno(err, "read", path_);
    if (got == 0) break;
    done += got;
  }
  return done;
}

// Reads from offset 0 by explicit offsets and stops at the first empty read instead of trusting a
// size asked beforehand, so a file that grows meanwhile is still read to its end. A file of 70000
// bytes takes reads of 65536, 4464 and 0 bytes.
std::string UniqueFd::ReadAll() const {
  std::string text;
  char buffer[1 << 16];
  for (int64_t offset = 0;;) {
    const std::size_t got = ReadAt(offset, buffer, sizeof buffer);
    if (got == 0) return text;
    text.append(buffer, got);
    offset += static_cast<int64_t>(got);
  }
}

// Makes one successful read from the descriptor's current position and returns what it got, which
// may be less than n. For n above 0, a result of 0 is the end of the input.
std::size_t UniqueFd::ReadSome(void* buffer, std::size_t n) const {
  for (;;) {
    std::size_t got = 0;
    const int err = disk_->Read(fd_, buffer, n, &got);
    if (err == EINTR) continue;
    if (err != 0) ThrowErrno(err, "read", path_);
    return got;
  }
}

void UniqueFd::Truncate(int64_t length) const {
  int err;
  do {
    err = disk_->Truncate(fd_, length);
  } while (err == EINTR);
  if (err != 0) ThrowErrno(err, "truncate", path_);
}

void UniqueFd::SetMode(mode_t mode) const {
  if (const int err = disk_->SetMode(fd_, mode)) ThrowErrno(err, "chmod", path_);
}

// Only a missing permission to change the owner gives false, which leaves the decision to the
// caller; other failures are raised.
bool UniqueFd::SetOwner(uid_t uid, gid_t gid) const {
  const int err = disk_->SetOwner(fd_, uid, gid);
  if (err == EPERM) return false;
  if (err != 0) ThrowErrno(err, "chown", path_);
  return true;
}

// The copy has its own descriptor number and is closed on its own, so either object may outlive
// the other.
UniqueFd UniqueFd::Duplicate() const {
  int copy = -1;
  if (const int err = disk_->Duplicate(fd_, &copy)) ThrowErrno(err, "dup", path_);
  return UniqueFd(copy, path_, disk_);
}

// ---- Rights --------------------------------------------------------------------------------

FolderRights RightsFor(uid_t euid, uid_t ownerUid, gid_t ownerGid) {
  FolderRights rights;
  // Only root can take another user's rights, and in a folder of root's there is nothing to switch
  // to. Both cases return the rights as they were built, with no switch.
  if (euid != 0 || ownerUid == 0) return rights;
  rights.switched = true;
  rights.uid = ownerUid;
  rights.gid = ownerGid;
  rights.groups = {ownerGid};
  struct passwd entry;
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  // With a passwd entry, the owner's login group and full group list replace the group of the
  // folder. An owner id without an entry keeps the folder's group as its only one.
  if (::getpwuid_r(ownerUid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
    rights.gid = found->pw_gid;
    int count = 64;
    std::vector<gid_t> groups(count);
    // A negative result means the list was too small, and count then holds the size needed: for a
    // user in 70 groups the first call fails with 64 places, and the second one fills 70.
    if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
      groups.resize(count);
      ::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count);
    }
    groups.resize(std::max(count, 0));
    // The group list is not left empty: the login group stands in when the lookup gave nothing.
    rights.groups = groups.empty() ? std::vector<gid_t>{rights.gid} : groups;
  }
  return rights;
}

AsFolderOwner::AsFolderOwner(const FolderRights& rights) : rights_(rights) {
  if (!rights_.switched) return;
  int count = ::getgroups(0, nullptr);
  savedGroups_.resize(std::max(count, 0));
  // The second call may return fewer groups than the first one counted, or fail with -1, so the
  // list is cut to what was really filled in.
  if (count > 0) savedGroups_.resize(std::max(::getgroups(count, savedGroups_.data()), 0));
  // The groups first, while the process still has every right to set them.
  const bool groupsSet = ::setgroups(rights_.groups.size(), rights_.groups.data()) == 0;
  // setfsgid and setfsuid return the id in force before the call, which is how the values for
  // Restore() are obtained without a separate query.
  savedGid_ = static_cast<gid_t>(::setfsgid(rights_.gid));
  savedUid_ = static_cast<uid_t>(::setfsuid(rights_.uid));
  // setfsuid tells no failure: asking with an invalid id returns the one in force. Without
  // the owner's rights (a root without CAP_SETUID) nothing is done in the folder at all.
  const bool switched = groupsSet &&
                        static_cast<gid_t>(::setfsgid(static_cast<gid_t>(-1))) == rights_.gid &&
                        static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))) == rights_.uid;
  if (!switched) {
    // A constructor that throws gets no destructor call, so whatever part of the switch did
    // succeed must be undone here.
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

Folder::Folder(UniqueFd fd) : fd_(std::make_shared<UniqueFd>(std::move(fd))) {
  // The owner is read from the open descriptor, so it belongs to the folder really held and not to
  // one that took its name later. Copies of a Folder share the descriptor through the shared_ptr,
  // and it is closed with the last of them.
  struct stat st = StatSelf();
  owner_ = st.st_uid;
  rights_ = RightsFor(::geteuid(), st.st_uid, st.st_gid);
}

namespace {

// This bound ends link loops, such as two links that point at each other, in both Open and
// LinkTarget.
constexpr int kMaxLinksFollowed = 40;

// The components of a host path, without empty ones and ".".
std::vector<std::string> Components(const std::string& path) {
  // "/a//./b" gives "a" and "b". A ".." stays in as a component, because what it leads to is known
  // only once the folders before it are open.
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(at, slash - at);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    at = slash + 1;
  }
  return parts;
}

// Keeps shown paths short and well formed: "." with "x" gives "x", and "/" with "x" gives "/x",
// not "//x".
std::string Joined(const std::string& base, const std::string& name) {
  if (base.empty() || base == ".") return name;
  if (base == "/") return "/" + name;
  return base + "/" + name;
}

[[noreturn]] void FolderOpenFailed(int err, const std::string& path) {
  if (err == ENOENT || err == ENOTDIR) {
    throw ProgramError(kPathNotFound, "open", path, "the folder does not exist");
  }
  ThrowErrno(err, "open", path);
}

// Whether a link in folder may be followed: the folder is root's or the run's user's (true,
// *asOwner false), or another user's, whose rights the link is then opened with (true,
// *asOwner true) so that it reaches only what that user could reach. A process that is not
// root cannot take another user's rights: there the link is refused.
bool MayFollow(const Folder& folder, bool* asOwner) {
  *asOwner = false;
  if (folder.owner() == 0 || folder.owner() == ::geteuid()) return true;
  if (!folder.rights().switched) return false;
  *asOwner = true;
  return true;
}

}  // namespace

// Each component is opened relative to the folder before it, with the rights that folder calls
// for, and links are not followed silently: one is noticed when its open fails, and is then judged
// by MayFollow. Opening the whole path in one call would let a link in another user's folder lead
// root anywhere.
Folder Folder::Open(const FileHost& files, const std::string& hostPath) {
  const std::string path = hostPath.empty() ? "." : hostPath;
  // A folder already held for this exact spelling of the path is returned without a new walk.
  if (HoldFolders* holds = files.holds()) {
    if (const Folder* held = holds->Find(path)) return *held;
  }
  Disk& disk = files.disk();
  const bool absolute = path[0] == '/';
  int fd = -1;
  if (const int err = disk.OpenFolder(kHere, absolute ? "/" : ".", true, &fd)) {
    FolderOpenFailed(err, absolute ? "/" : ".");
  }
  Folder folder{UniqueFd(fd, absolute ? "/" : ".", &disk)};
  std::vector<std::string> rest = Components(path);
  std::reverse(rest.begin(), rest.end());  // the next component at the back
  std::string walked = absolute ? "/" : ".";
  int links = 0;
  std::optional<FolderRights> imposed;
  while (!rest.empty()) {
    const std::string name = rest.back();
    rest.pop_back();
    const std::string here = Joined(walked, name);
    int err;
    {
      // The inner block matters: the owner's rights end with it, so the checks below and the
      // opening of "/" for an absolute link run with the process's own.
      AsFolderOwner as(folder.rights_);
      err = disk.OpenFolder(folder.fd(), name, false, &fd);
    }
    if (err == 0) {
      folder = Folder(UniqueFd(fd, here, &disk));
      // The constructor has just worked out rights from the new folder's owner. Once a user's link
      // has been passed, they are replaced, or a link into a folder of root's would give root's
      // rights below it.
      if (imposed) folder.rights_ = *imposed;
      walked = here;
      continue;
    }
    struct stat st;
    // Opening a link as a folder without following it fails with ELOOP or ENOTDIR, but a plain
    // file in the middle of a path gives ENOTDIR as well. The look at the entry itself tells them
    // apart, and the plain file is reported as a path not found.
    if ((err != ELOOP && err != ENOTDIR) || disk.Stat(folder.fd(), name, false, &st) != 0 ||
        !S_ISLNK(st.st_mode)) {
      FolderOpenFailed(err, here);
    }
    bool asOwner = false;
    // The count covers the whole walk and not one component: 40 links are followed and the 41st is
    // refused.
    if (!MayFollow(folder, &asOwner) || ++links > kMaxLinksFollowed) LinkRefused("open", here);
    if (asOwner) {
      // Another user's link: opened whole with that user's rights, so that it reaches no
      // folder they could not reach themselves.
      {
        AsFolderOwner as(folder.rights_);
        err = disk.OpenFolder(folder.fd(), name, true, &fd);
      }
      // The user could not get there themselves, so it is reported as a refused link and not as an
      // ordinary open error.
      if (err == EACCES || err == EPERM) LinkRefused("open", here);
      if (err != 0) FolderOpenFailed(err, here);
      // Whatever the target is, and whoever owns it, what is done there and below is done
      // with the rights of the user whose link led there.
      imposed = folder.rights_;
      folder = Folder(UniqueFd(fd, here, &disk));
      folder.rights_ = *imposed;
      walked = here;
      continue;
    }
    std::string target;
    if (const int linkErr = disk.ReadLink(folder.fd(), name, &target)) {
      ThrowErrno(linkErr, "readlink", here);
    }
    // The link's parts take the place of its name. For "a/link/c" with link pointing to "x/y",
    // rest holds "c" and then gets "y" and "x", so that "x" comes off the back next, looked up in
    // "a" where the link stands.
    std::vector<std::string> parts = Components(target);
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) rest.push_back(*part);
    // An absolute target starts again from the root folder, while the rights imposed by an earlier
    // link stay in force.
    if (!target.empty() && target[0] == '/') {
      if (const int rootErr = disk.OpenFolder(kHere, "/", true, &fd)) {
        FolderOpenFailed(rootErr, "/");
      }
      folder = Folder(UniqueFd(fd, "/", &disk));
      if (imposed) folder.rights_ = *imposed;
      walked.assign(1, '/');
    }
  }
  // The folder is named as it was asked for.
  folder.fd_ = std::make_shared<UniqueFd>(folder.fd_->Release(), path, &disk);
  // Set before the folder is handed to Keep, so that a copy held there also has its host;
  // LinkTarget relies on it for its later steps.
  folder.files_ = &files;
  if (HoldFolders* holds = files.holds()) holds->Keep(path, folder);
  return folder;
}
Folder Folder::OfFile(const FileHost& files, const std::string& hostPath) {
  return Open(files, DirName(hostPath));
}

std::string Folder::PathOf(const std::string& name) const { return Joined(path(), name); }

// Goes down one level only and follows no link, unlike Open. Kind is asked after a failure merely
// to choose the clearer error; err still holds the result of the open.
Folder Folder::Sub(const std::string& name) const {
  CheckName(name, path());
  int fd = -1;
  int err;
  {
    AsFolderOwner as(rights_);
    err = disk().OpenFolder(this->fd(), name, false, &fd);
  }
  if (err != 0) {
    if (Kind(name) == EntryKind::kLink) LinkRefused("open", PathOf(name));
    FolderOpenFailed(err, PathOf(name));
  }
  Folder sub(UniqueFd(fd, PathOf(name), &disk()));
  sub.files_ = files_;
  return sub;
}

// True means this call made the folder, false that a folder already stood there. A file or a link
// at the name is raised as an error, so a caller who gets either result has a real folder.
bool Folder::MakeSub(const std::string& name, mode_t mode) const {
  CheckName(name, path());
  int err;
  {
    AsFolderOwner as(rights_);
    err = disk().MakeFolder(fd(), name, mode);
  }
  if (err == 0) return true;
  EntryKind kind = Kind(name);
  if (err == EEXIST && kind == EntryKind::kFolder) return false;
  if (kind == EntryKind::kLink) LinkRefused("mkdir", PathOf(name));
  ThrowErrno(err, "mkdir", PathOf(name));
}

void Folder::RemoveSub(const std::string& name) const {
  CheckName(name, path());
  // The held entry goes first, as Open would otherwise go on returning the removed folder for this
  // path. If the removal fails, the next Open just walks the path again.
  if (HoldFolders* holds = files_ != nullptr ? files_->holds() : nullptr) {
    holds->Forget(PathOf(name));
  }
  AsFolderOwner as(rights_);
  const int err = disk().RemoveFolder(fd(), name);
  if (err != 0 && err != ENOENT) ThrowErrno(err, "rmdir", PathOf(name));
}

// Looks at the entry itself, so a link is reported as a link whatever it points to. Any failure
// counts as missing, including a lack of permission to look, so kMissing does not prove that the
// name is free.
EntryKind Folder::Kind(const std::string& name) const {
  struct stat st;
  int err;
  {
    AsFolderOwner as(rights_);
    err = disk().Stat(fd(), name, false, &st);
  }
  if (err != 0) return EntryKind::kMissing;
  if (S_ISLNK(st.st_mode)) return EntryKind::kLink;
  if (S_ISREG(st.st_mode)) return EntryKind::kFile;
  if (S_ISDIR(st.st_mode)) return EntryKind::kFolder;
  return EntryKind::kOther;
}

struct stat Folder::Stat(const std::string& name) const {
  CheckName(name, path());
  struct stat st;
  AsFolderOwner as(rights_);
  if (const int err = disk().Stat(fd(), name, false, &st)) ThrowErrno(err, "stat", PathOf(name));
  return st;
}

struct stat Folder::StatSelf() const {
  return fd_->Stat();
}

std::vector<std::string> Folder::List() const {
  std::vector<std::string> names;
  int err;
  {
    AsFolderOwner as(rights_);
    err = disk().List(fd(), &names);
  }
  if (err != 0) ThrowErrno(err, "list", path());
  // The order in which a folder lists its entries depends on the file system; sorting by bytes
  // gives callers the same order everywhere.
  std::sort(names.begin(), names.end());
  return names;
}

UniqueFd Folder::Create(const std::string& name, mode_t mode, int access) const {
  CheckName(name, path());
  int fd = -1;
  int err;
  {
    AsFolderOwner as(rights_);
    err = disk().Create(this->fd(), name, access, mode, &fd);
  }
  if (err != 0) {
    if (err == EEXIST && Kind(name) == EntryKind::kLink) LinkRefused("create", PathOf(name));
    ThrowErrno(err, "create", PathOf(name));
  }
  return UniqueFd(fd, PathOf(name), &disk());
}

// Each name is claimed by creating it, not by asking first whether it is free, so two processes
// cannot both take it. On success the chosen name is stored through the pointer, as the caller
// needs it for the later rename or removal.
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
  int fd = -1;
  int err;
  {
    AsFolderOwner as(rights_);
    struct stat st;
    // This look comes before the open, and the name may change hands in between. RegularOrRefused
    // therefore checks the opened descriptor again at the end. A name that is missing here goes on
    // to the open, where the access flags decide.
    if (disk().Stat(this->fd(), name, false, &st) == 0) {
      if (S_ISLNK(st.st_mode)) LinkRefused("open", path);
      // Never opened: opening a device or a FIFO can do something by itself.
      if (!S_ISREG(st.st_mode)) {
        throw ProgramError(kPathFileAccessError, "open", path,
                           S_ISDIR(st.st_mode) ? "is a directory" : "is not a regular file");
      }
    }
    err = disk().OpenForWrite(this->fd(), name, access, mode, &fd);
  }
  if (err != 0) {
    if (err == ELOOP || Kind(name) == EntryKind::kLink) LinkRefused("open", path);
    ThrowErrno(err, "open", path);
  }
  return RegularOrRefused(UniqueFd(fd, path, &disk()));
}

// For files changed without a replace, where a planted entry could steer root's writes into
// another file. For root in a folder of uid 1000, a file of uid 1000 or 0 with one link is
// accepted, while one of uid 1001, or any with two links, is refused. In a folder of the run's own
// user these checks are skipped.
UniqueFd Folder::OpenInPlace(const std::string& name, int access, mode_t mode) const {
  UniqueFd file = OpenForWrite(name, access, mode);
  if (owner_ == ::geteuid()) return file;
  const struct stat st = file.Stat();
  if (st.st_nlink > 1) {
    throw ProgramError(kPathFileAccessError, "open", file.path(),
                       "the file has more than one hard link; it is not written");
  }
  // The run's own file (a sysop's LORVANT.ERR in a board folder the group shares) is no
  // trap; a third user's is.
  if (st.st_uid != owner_ && st.st_uid != ::geteuid()) {
    throw ProgramError(kPathFileAccessError, "open", file.path(),
                       "the file belongs to uid " + std::to_string(st.st_uid) +
                           ", not to the folder's owner (uid " + std::to_string(owner_) +
                           "); it is not written");
  }
  return file;
}

// Needs no look before the open as OpenForWrite does: a FIFO does not block the open, and
// RegularOrRefused turns it away afterwards.
UniqueFd Folder::OpenForRead(const std::string& name) const {
  CheckName(name, path());
  const std::string path = PathOf(name);
  int fd = -1;
  int err;
  {
    AsFolderOwner as(rights_);
    err = disk().OpenForRead(this->fd(), name, false, &fd);
  }
  if (err != 0) {
    if (err == ELOOP) LinkRefused("open", path);
    ThrowErrno(err, "open", path);
  }
  return RegularOrRefused(UniqueFd(fd, path, &disk()));
}

// The one open here that goes through a link at the last name, under the same MayFollow rule that
// Folder::Open applies to folders. Anything that is not a link takes the ordinary way through
// OpenForRead.
UniqueFd Folder::OpenFollowing(const std::string& name) const {
  CheckName(name, path());
  const std::string path = PathOf(name);
  if (Kind(name) != EntryKind::kLink) return OpenForRead(name);
  bool asOwner = false;
  if (!MayFollow(*this, &asOwner)) LinkRefused("open", path);
  int fd = -1;
  int err;
  if (asOwner) {
    // Only to a file the folder's owner could read themselves.
    AsFolderOwner as(rights_);
    err = disk().OpenForRead(this->fd(), name, true, &fd);
    if (err == EACCES || err == EPERM) LinkRefused("open", path);
  } else {
    err = disk().OpenForRead(this->fd(), name, true, &fd);
  }
  if (err != 0) ThrowErrno(err, "open", path);
  return RegularOrRefused(UniqueFd(fd, path, &disk()));
}

// Follows a chain of links by name and returns the first path that is not one, which may also be a
// path where nothing exists. Only the first step uses this folder; later ones open the folder of
// the path reached.
std::string Folder::LinkTarget(const std::string& name) const {
  std::string at = PathOf(name);
  for (int links = 0; links <= kMaxLinksFollowed; ++links) {
    const Folder folder = links == 0 ? *this : OfFile(*files_, at);
    const std::string last = BaseName(at);
    if (folder.Kind(last) != EntryKind::kLink) return at;
    std::string target;
    if (const int err = disk().ReadLink(folder.fd(), last, &target)) {
      ThrowErrno(err, "readlink", at);
    }
    // A relative target counts from the folder that holds the link: "/b/x" pointing to "../c/y"
    // gives "/b/../c/y".
    at = !target.empty() && target[0] == '/' ? target : Joined(folder.path(), target);
  }
  ThrowErrno(ELOOP, "open", PathOf(name));
}

// Finds out by really opening the file with the owner's rights and closing it at once, so groups
// and other access rules are taken into account by the system itself. False covers every failure,
// a missing file included. The path is not taken relative to this folder's descriptor.
bool Folder::OwnerCanOpen(const std::string& hostPath, int access) const {
  int fd = -1;
  int err;
  {
    AsFolderOwner as(rights_);
    err = (access & O_ACCMODE) == O_RDONLY ? disk().OpenForRead(kHere, hostPath, false, &fd)
                                           : disk().OpenForWrite(kHere, hostPath, access, 0, &fd);
  }
  if (err != 0) return false;
  disk().Close(fd);
  return true;
}

// Compares device and inode, since a file replaced by a rename keeps its name but not its
// identity. False also when either look fails, as when the name is gone.
bool Folder::StillNames(const std::string& name, const UniqueFd& file) const {
  struct stat st;
  if (disk().Stat(fd(), name, false, &st) != 0) return false;
  struct stat own;
  if (disk().StatOpen(file.get(), &own) != 0) return false;
  return own.st_dev == st.st_dev && own.st_ino == st.st_ino;
}

UniqueFd Folder::OpenRootsFileForLocking(const std::string& name) const {
  CheckName(name, path());
  const std::string path = PathOf(name);
  int fd = -1;
  // Opened with the process's own rights and not the folder owner's, who may have no access to a
  // file of root's. Without O_CREAT the file must already exist.
  const int err = disk().OpenForWrite(this->fd(), name, O_RDWR, 0, &fd);
  if (err != 0) {
    if (err == ELOOP) LinkRefused("open", path);
    ThrowErrno(err, "open", path);
  }
  UniqueFd file = RegularOrRefused(UniqueFd(fd, path, &disk()));
  const struct stat st = file.Stat();
  if (st.st_uid != 0) {
    throw ProgramError(kPathFileAccessError, "open", path, "not root's own file");
  }
  // One of root's files linked in by the folder's owner is no lock file of ours.
  if (st.st_nlink > 1) {
    throw ProgramError(kPathFileAccessError, "open", path,
                       "the file has more than one hard link; it is not written");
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
  // The entry being renamed may be a folder that is held under its old path, which must no longer
  // be found there.
  if (HoldFolders* holds = files_ != nullptr ? files_->holds() : nullptr) {
    holds->Forget(PathOf(from));
  }
  AsFolderOwner as(rights_);
  if (const int err = disk().Rename(fd(), from, to.fd(), toName)) {
    ThrowErrno(err, "rename", PathOf(from));
  }
}

// False tells that no hard link can be made between these two places, so the caller may choose
// another way, such as a copy. Other failures, a name already taken among them, are raised.
bool Folder::Link(const std::string& from, const Folder& to, const std::string& toName) const {
  CheckName(from, path());
  CheckName(toName, to.path());
  if (!SameRights(rights_, to.rights_)) return false;
  AsFolderOwner as(rights_);
  const int err = disk().Link(fd(), from, to.fd(), toName);
  if (err == 0) return true;
  if (err == EPERM || err == EXDEV || err == EMLINK || err == ENOTSUP) return false;
  ThrowErrno(err, "link", PathOf(from));
}

void Folder::Remove(const std::string& name) const {
  CheckName(name, path());
  AsFolderOwner as(rights_);
  const int err = disk().Remove(fd(), name);
  // A file that is already gone is what the caller wanted, so it is no error. This also lets
  // cleanup code call Remove twice.
  if (err != 0 && err != ENOENT) ThrowErrno(err, "unlink", PathOf(name));
}

// Makes changes to the folder's entries last, such as a rename; syncing a file does not cover its
// name. As in FsyncErrno, a file system that cannot do this counts as done.
void Folder::Sync() const {
  int err;
  do {
    err = disk().SyncFolder(fd());
  } while (err == EINTR);
  if (err != 0 && err != EINVAL && err != EROFS) ThrowErrno(err, "fsync", path());
}

// ---- Temporary files and the atomic replace --------------------------------------------------

TempFile::TempFile(const Folder& folder, const std::string& prefix, mode_t mode) : folder_(folder) {
  fd_ = folder_.CreateTemp(prefix, mode, &name_);
}

TempFile::~TempFile() {
  if (kept_) return;
  try {
    // Closes the file before its name is removed. The move assignment drops a close error, which
    // no longer matters for a file that is thrown away.
    fd_ = UniqueFd();
    folder_.Remove(name_);
  } catch (const ProgramError&) {
    // Nothing more to do on the way out.
  }
}

void TempFile::Commit(const std::string& target) {
  if (fd_.valid()) {
    // The contents must be on disk before the rename. Otherwise a crash could leave the target's
    // name on a file whose bytes were never written, with the old contents gone.
    fd_.Sync();
    fd_.Close();
  }
  folder_.Rename(name_, folder_, target);
  // Set right after the rename, before the folder's sync: if that sync throws, the temporary name
  // no longer exists and the destructor has nothing to remove.
  kept_ = true;
  folder_.Sync();
}

void ReplaceFile(const Folder& folder, const std::string& name, std::string_view contents,
                 mode_t mode) {
  // The rename replaces a link at the name; it never writes through one.
  TempFile temp(folder, "." + name + ".");
  temp.fd().WriteAll(contents);
  // Set on the open file, because the mode given at creation is cut down by the umask. It comes
  // before Commit, so the target never shows up with other permissions.
  temp.fd().SetMode(mode);
  temp.Commit(name);
}

void LinkRefused(const std::string& operation, const std::string& linkPath) {
  throw ProgramError(kPathFileAccessError, operation, linkPath,
                     "a symbolic link stands at this name; it is not followed");
}

// "a/b" gives "a", "b" gives "." and "/b" gives "/". A slash at the end counts as a separator too:
// "a/b/" gives "a/b", and BaseName gives an empty name for it.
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
