// The handles through which the program reaches its files, on the Disk of the run (disk.h).
// The board's folders (and often the installation folder) are writable by the board's own
// user, while a sysop may run the purge as root: so every create, open, append, truncate,
// rename, hard link, delete, mkdir, rmdir and listing goes through a Folder, held as an
// O_DIRECTORY descriptor, and follows these rules:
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
// - A folder named by a host path is reached by walking from the root (or the current
//   folder) one component at a time, without following links (OpenFolder with followLink
//   false). A link met on the way is followed only where the folder holding it belongs to
//   root or to the user the run acts as, or, in a folder of another user, only to a target
//   that user could reach themselves (the link is opened with that user's rights); any
//   other is refused with error 75 naming the link. OpenFileFollowing opens a file (a log,
//   PCBoard.dat) under the same rule at its last component.
// - While a HoldFolders scope lives on the run's FileHost (file_host.h), a folder opened by
//   its host path is opened once and held: opening the same path again gives the held folder, never
//   a new walk, so a folder swapped for a link after it was opened is never followed.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "system/disk.h"

namespace lorvant {

class FileHost;  // file_host.h

// An owned file descriptor, closed (unchecked) when it goes; Close() is the checked close.
class UniqueFd {
 public:
  UniqueFd() = default;
  // fd from disk.
  UniqueFd(int fd, std::string path, Disk* disk) : fd_(fd), path_(std::move(path)), disk_(disk) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& other) noexcept;
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  Disk& disk() const { return *disk_; }
  int Release();  // gives the descriptor up without closing it
  void Sync();    // fsync, checked
  void Close();   // close, checked

  // Each checked, throwing a ProgramError that names the file.
  struct stat Stat() const;
  int64_t Length() const { return Stat().st_size; }
  void WriteAll(std::string_view data) const;  // at the position, every byte or a throw
  void WriteAllAt(int64_t offset, std::string_view data) const;
  // Reads up to n bytes at offset, retrying short reads; fewer only at the end of the file.
  std::size_t ReadAt(int64_t offset, void* buffer, std::size_t n) const;
  // The whole file from its start.
  std::string ReadAll() const;
  // One read at the position (0 at the end).
  std::size_t ReadSome(void* buffer, std::size_t n) const;
  void Truncate(int64_t length) const;
  void SetMode(mode_t mode) const;
  // fchown; false, with nothing done, where the process may not give the file away (EPERM).
  bool SetOwner(uid_t uid, gid_t gid) const;
  UniqueFd Duplicate() const;

 private:
  int fd_ = -1;
  std::string path_;
  Disk* disk_ = nullptr;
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

// A folder held by its descriptor. Copies share the descriptor.
class Folder {
 public:
  Folder() = default;

  // The folder at hostPath ("" or "." for the current one), walked as the rules above say.
  // Throws ProgramError: 76 when it or a folder on the way is missing or not a folder, 75
  // for a link refused, and the host's cause (57 for EIO, 75 for no permission) naming the
  // folder when one on the way cannot be opened.
  // Opened through files' disk, and held by files' HoldFolders scope if it has one.
  static Folder Open(const FileHost& files, const std::string& hostPath);
  // The folder that holds hostPath.
  static Folder OfFile(const FileHost& files, const std::string& hostPath);

  bool held() const { return fd_ != nullptr && fd_->valid(); }
  int fd() const { return fd_->get(); }
  const std::string& path() const { return fd_->path(); }
  Disk& disk() const { return fd_->disk(); }
  // The host it was opened on: its folders below are opened, and held, there too.
  const FileHost& files() const { return *files_; }
  const FolderRights& rights() const { return rights_; }
  // Another descriptor of the folder (for a lock on the folder itself).
  UniqueFd DuplicateFd() const { return fd_->Duplicate(); }
  // The owner of the folder (as when it was opened).
  uid_t owner() const { return owner_; }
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
  // Opens a regular file for reading; a link at the name is followed only as the rules at the
  // top say (the log or PCBoard.dat that the sysop linked), else refused (75).
  UniqueFd OpenFollowing(const std::string& name) const;
  // Opens for writing in place a file that may stand in a folder of another user
  // (LORVANT.LCK, LORVANT.ERR, Lorvant.opt): as OpenForWrite, and when the folder belongs to
  // another user also refuses a file with more than one hard link or owned by a user other
  // than the folder's owner and the run's own (75, naming the file and why).
  UniqueFd OpenInPlace(const std::string& name, int access, mode_t mode = 0666) const;
  // The host path a link at name leads to, through every link of a chain (40 at most); the
  // path of name itself when it is no link.
  std::string LinkTarget(const std::string& name) const;
  // Whether the owner of this folder could open the file at hostPath (no link at its last
  // component) with access (O_RDONLY, O_RDWR) themselves: with their rights when the run has
  // switched to them, else with the process's own.
  bool OwnerCanOpen(const std::string& hostPath, int access) const;
  // True when name in this folder is still the file open on fd (device and inode).
  bool StillNames(const std::string& name, const UniqueFd& fd) const;
  // For a lock only, never for writing: opens read-write, with the process's own rights, a
  // regular file at name that belongs to root and has one hard link (never a link). A lock
  // file that a root run of an earlier version left in another user's folder stays usable
  // this way.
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
  Folder(UniqueFd fd);
  std::shared_ptr<UniqueFd> fd_;     // and the folder's path
  const FileHost* files_ = nullptr;  // the host it was opened on (its held folders)
  FolderRights rights_;
  uid_t owner_ = 0;
};

// A new file named prefix + six letters and digits in folder, removed (with nothing said)
// unless Keep() or Commit() was called: the temporary file of every write that replaces a
// file, of the log's replacement and of lorzip.
class TempFile {
 public:
  TempFile(const Folder& folder, const std::string& prefix, mode_t mode = 0600);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const UniqueFd& fd() const { return fd_; }
  const std::string& name() const { return name_; }
  std::string path() const { return folder_.PathOf(name_); }
  const Folder& folder() const { return folder_; }
  // Flushes and closes the file and renames it to target in the folder (replacing a file or a
  // link there, never writing through one), then flushes the folder.
  void Commit(const std::string& target);
  void Keep() { kept_ = true; }
  void Sync() { fd_.Sync(); }    // checked
  void Close() { fd_.Close(); }  // checked; the file stays until Commit or the end

 private:
  Folder folder_;
  UniqueFd fd_;
  std::string name_;
  bool kept_ = false;
};

// Writes contents as the file name in folder so that it is never seen half-written: a
// temporary file beside it, every write checked, flushed, given mode, renamed over the name,
// the folder flushed. The one atomic replace. On a failure the old file stays as it was.
void ReplaceFile(const Folder& folder, const std::string& name, std::string_view contents,
                 mode_t mode = 0644);

// fsync of fd, retried while a signal interrupts it: 0, or the errno of the failure. EINVAL and
// EROFS (a special file that has nothing to flush) count as done.
int FsyncErrno(Disk& disk, int fd);

// The error for a symbolic link found where the program writes: 75, naming the link.
[[noreturn]] void LinkRefused(const std::string& operation, const std::string& linkPath);

// The folder and last component of a host path ("." for a bare name).
std::string DirName(const std::string& hostPath);
std::string BaseName(const std::string& hostPath);

}  // namespace lorvant
