// The one seam through which the program changes anything on disk. The board's folders (and
// often the installation folder) are writable by the board's own user, while a sysop may run
// the purge as root: so every create, open for writing, append, truncate, rename, hard link,
// delete, mkdir, rmdir and listing goes through a Folder, held as an O_DIRECTORY descriptor,
// and follows these rules:
//
// - Nothing is reached through a symbolic link at its name: new files are made with
//   O_CREAT|O_EXCL|O_NOFOLLOW, files opened for writing with O_NOFOLLOW and only when they are
//   regular files, subfolders walked with openat(O_NOFOLLOW|O_DIRECTORY), renames and links
//   made with renameat/linkat relative to held descriptors, so that a folder swapped for a
//   link while the program runs is not followed either. A link found at a name the program
//   writes is refused with error 75 naming the link (LinkRefused); Remove deletes a link as
//   a link, never its target.
// - A run as root never writes what the owner of the folder could not write: in a folder
//   owned by another user every operation runs with that owner's file-system rights
//   (setfsuid/setfsgid and the owner's groups, around each call), as logrotate's "su" does.
//
// Reading a file through a link (a log or PCBoard.dat that the sysop linked) does not go
// through here; File::Open does that directly.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lorvant {

// An owned file descriptor, closed (unchecked) when it goes; Close() is the checked close.
class UniqueFd {
 public:
  UniqueFd() = default;
  UniqueFd(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& other) noexcept;
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  int Release();  // gives the descriptor up without closing it
  void Sync();    // fsync, checked
  void Close();   // close, checked

 private:
  int fd_ = -1;
  std::string path_;
};

// The file-system rights a folder's operations run with. Only a process running as root
// ever changes them, to those of the folder's owner when that is another user.
struct FolderRights {
  bool switched = false;  // false: the process's own rights
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;  // the owner's groups (its primary group when it has no entry)
};

// The rights a process with effective user euid uses in a folder owned by ownerUid/ownerGid.
FolderRights RightsFor(uid_t euid, uid_t ownerUid, gid_t ownerGid);

// Switches the calling thread's file-system rights to rights for the scope's lifetime; throws
// ProgramError 75 when the process cannot take them.
class AsFolderOwner {
 public:
  explicit AsFolderOwner(const FolderRights& rights);
  ~AsFolderOwner();
  AsFolderOwner(const AsFolderOwner&) = delete;
  AsFolderOwner& operator=(const AsFolderOwner&) = delete;

 private:
  void Restore();
  const FolderRights& rights_;
  std::vector<gid_t> savedGroups_;
  uid_t savedUid_ = 0;
  gid_t savedGid_ = 0;
};

// What stands at a name, looked at without following a link.
enum class EntryKind { kMissing, kFile, kFolder, kLink, kOther };

class Folder {
 public:
  Folder() = default;
  Folder(Folder&&) noexcept = default;
  Folder& operator=(Folder&&) noexcept = default;

  // The folder at hostPath ("" or "." for the current one). Links within hostPath itself are
  // followed (they are the sysop's); from then on the folder is held by its descriptor.
  // Throws ProgramError (76 when it is missing or not a folder).
  static Folder Open(const std::string& hostPath);
  // The folder that holds hostPath.
  static Folder OfFile(const std::string& hostPath);

  bool held() const { return fd_.valid(); }
  int fd() const { return fd_.get(); }
  const std::string& path() const { return fd_.path(); }
  const FolderRights& rights() const { return rights_; }
  // path() + "/" + name, for messages and for the code that still needs a host path.
  std::string PathOf(const std::string& name) const;

  // A subfolder, never through a link (LinkRefused); 76 when missing.
  Folder Sub(const std::string& name) const;
  // Makes the subfolder when missing; true when it made it. A link at the name is refused.
  bool MakeSub(const std::string& name, mode_t mode = 0755) const;
  // Deletes an empty subfolder; a missing one is done.
  void RemoveSub(const std::string& name) const;

  EntryKind Kind(const std::string& name) const;
  // The status of the entry itself (a link is not followed); throws for a missing one.
  struct stat Stat(const std::string& name) const;
  struct stat StatSelf() const;
  // The names in the folder (no "." and ".."), sorted.
  std::vector<std::string> List() const;

  // A new regular file, O_CREAT|O_EXCL|O_NOFOLLOW: anything at the name (a link included)
  // is EEXIST (58), a link named as such (LinkRefused). access is O_WRONLY or O_RDWR, with
  // O_APPEND if wanted.
  UniqueFd Create(const std::string& name, mode_t mode, int access = O_WRONLY) const;
  // A new file named prefix + six letters and digits, as mkstemp makes them; *name gets its
  // name.
  UniqueFd CreateTemp(const std::string& prefix, mode_t mode, std::string* name) const;
  // Opens a regular file for writing (access O_WRONLY or O_RDWR, optionally O_APPEND and
  // O_CREAT, which creates it with mode when missing). Never truncates (the caller does,
  // once it knows nobody holds the file), never follows a link at the name (LinkRefused),
  // and refuses anything but a regular file (75) without opening it.
  UniqueFd OpenForWrite(const std::string& name, int access, mode_t mode = 0666) const;
  // Opens a regular file of this folder for reading, not through a link.
  UniqueFd OpenForRead(const std::string& name) const;
  // For a lock only, never for writing: opens read-write, with the process's own rights, a
  // regular file at name that belongs to root (never a link). A lock file that a root run
  // of an earlier version left in another user's folder stays usable this way.
  UniqueFd OpenRootsFileForLocking(const std::string& name) const;

  // renameat from this folder to another held folder (or this one).
  void Rename(const std::string& from, const Folder& to, const std::string& toName) const;
  // A hard link toName in folder to for the file from (a link at from is linked as a link,
  // never followed). False, with nothing done, where the file system has no hard links
  // (EPERM, EXDEV, EMLINK, ENOTSUP); EEXIST and other failures throw.
  bool Link(const std::string& from, const Folder& to, const std::string& toName) const;
  // Deletes the name: a link goes as a link, never its target. A missing name is done;
  // a folder is refused (75).
  void Remove(const std::string& name) const;
  // fsync of the folder itself, so that its entries survive a crash.
  void Sync() const;

 private:
  Folder(int fd, std::string path);
  UniqueFd fd_;  // and the folder's path
  FolderRights rights_;
};

// fsync of fd, retried while a signal interrupts it: 0, or the errno of the failure. EINVAL and
// EROFS (a special file that has nothing to flush) count as done.
int FsyncErrno(int fd);

// The error for a symbolic link found where the program writes: 75, naming the link.
[[noreturn]] void LinkRefused(const std::string& operation, const std::string& linkPath);

// The folder and last component of a host path ("." for a bare name).
std::string DirName(const std::string& hostPath);
std::string BaseName(const std::string& hostPath);

}  // namespace lorvant
