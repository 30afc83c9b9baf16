// The file boundary: every file operation of lorpurge, lorvant-setup and lorzip reaches the
// host through one Disk. The code above it works with Folder and File (folder.h, file.h),
// which hold descriptors a Disk gave out and keep the rules of the board's folders (no link
// followed at a name the program writes, a root run with the rights of the folder's owner,
// errors as the program's codes); a Disk only does what it is asked, one host call a method.
//
// Implementations:
//   PosixDisk      (posix_disk.h)  the host's own calls; the disk of every run
//   ReadOnlyDisk   (read_only_disk.h)  under the dry run: refuses every operation that would
//                                  change the disk (EROFS) and counts the attempts
// and, for the tests (tests/support/), FaultDisk (fault_disk.h), which fails the Nth call of a
// kind, or every call that names a given file, with a chosen errno, and CrashDisk
// (crash_disk.h), which keeps per file the data as of its last Sync and per folder the
// entries as of its last SyncFolder, and can drop the rest. A wrapping implementation
// delegates to another Disk (usually PosixDisk) and sees every call: the descriptors are the
// wrapped disk's, so it can key what it records on them.
//
// Choosing the disk of a run: every Folder and File is opened through a FileHost
// (file_host.h), whose disk is the PosixDisk unless a UseDisk scope has put another in its
// place. The dry run puts a ReadOnlyDisk in place for the purge; a test puts its FaultDisk (or
// crash disk) in place for the code it runs, in process. A Folder or File keeps the Disk it
// was opened through, so everything done through a handle goes to the disk that gave it out,
// even after the scope ends: a disk must outlive every handle opened through it.
//
// Every method returns 0 or the errno value of the failure, and is called once per host
// call: a Write may put fewer bytes than asked (the caller loops, see WriteAll in file.h), a
// read may be interrupted (EINTR is returned to the caller, which retries). Names are single
// components of the folder (never a path, never "." or ".."), except that OpenFolder takes
// "/" or "." with kHere to start a walk.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lorvant {

// The folder of the process (AT_FDCWD), as the `dir` of OpenFolder and Stat only.
inline constexpr int kHere = -100;

// What a call is, for the implementations that count, fail or record calls.
enum class DiskOp {
  kOpenFolder,
  kReadLink,
  kStat,  // Stat and StatOpen
  kList,
  kMakeFolder,
  kRemoveFolder,
  kSyncFolder,
  kCreate,
  kOpenForRead,
  kOpenForWrite,
  kRead,   // Read and ReadAt
  kWrite,  // Write and WriteAt
  kSeek,
  kTruncate,
  kSetMode,
  kSetOwner,
  kSync,
  kCopyRange,
  kDuplicate,
  kClose,
  kRename,
  kLink,
  kRemove,
  kLock,  // Lock, LockRange and TestLock
};

inline constexpr int kDiskOpCount = static_cast<int>(DiskOp::kLock) + 1;

// "write", "rename", ...: the operation's name in messages and test tables.
const char* DiskOpName(DiskOp op);
// True for the operations that change what is on the disk (a create, an open that may create
// or is for writing, a write, truncate, mode or owner change, copy, rename, link, delete, a
// folder made or removed). Flushes, locks, reads and closes change nothing.
bool DiskOpChanges(DiskOp op, int accessFlags = 0);

enum class LockKind { kShared, kExclusive, kUnlock };

class Disk {
 public:
  virtual ~Disk() = default;

  // ---- Folders ------------------------------------------------------------------------------
  // Opens the folder name in dir (O_DIRECTORY; with followLink false, O_NOFOLLOW: a link at
  // the name is ELOOP or ENOTDIR). dir is a folder descriptor or kHere.
  virtual int OpenFolder(int dir, const std::string& name, bool followLink, int* fd) = 0;
  // The target of the link name in dir.
  virtual int ReadLink(int dir, const std::string& name, std::string* target) = 0;
  // The status of name in dir (with followLink false, of a link itself); dir may be kHere.
  virtual int Stat(int dir, const std::string& name, bool followLink, struct stat* st) = 0;
  // The status of an open file or folder.
  virtual int StatOpen(int fd, struct stat* st) = 0;
  // The names in the folder, without "." and "..", in the host's order. A failure while
  // reading the entries (readdir) is that failure, never a shorter list.
  virtual int List(int dir, std::vector<std::string>* names) = 0;
  virtual int MakeFolder(int dir, const std::string& name, mode_t mode) = 0;
  virtual int RemoveFolder(int dir, const std::string& name) = 0;  // an empty one
  // fsync of the folder: its entries (creates, renames, links, deletes) survive a crash.
  virtual int SyncFolder(int dir) = 0;

  // ---- Opening files --------------------------------------------------------------------------
  // A new regular file: O_CREAT|O_EXCL|O_NOFOLLOW. access is O_RDONLY, O_WRONLY or O_RDWR,
  // with O_APPEND if wanted. Anything at the name (a link too) is EEXIST.
  virtual int Create(int dir, const std::string& name, int access, mode_t mode, int* fd) = 0;
  // Opens name for reading (O_RDONLY|O_NONBLOCK, so that a FIFO never blocks the open; the
  // caller checks what it opened and clears O_NONBLOCK). With followLink false, O_NOFOLLOW.
  virtual int OpenForRead(int dir, const std::string& name, bool followLink, int* fd) = 0;
  // Opens name for writing, never through a link at the name (O_NOFOLLOW|O_NONBLOCK): access
  // is O_WRONLY or O_RDWR, with O_APPEND (append) and O_CREAT (created with mode when missing)
  // if wanted. Never truncates: Truncate does, once the caller knows it may.
  virtual int OpenForWrite(int dir, const std::string& name, int access, mode_t mode, int* fd) = 0;
  // Another descriptor of the same open file (F_DUPFD_CLOEXEC).
  virtual int Duplicate(int fd, int* copy) = 0;
  // Sets or clears O_NONBLOCK on an open descriptor.
  virtual int SetBlocking(int fd, bool blocking) = 0;
  virtual int Close(int fd) = 0;

  // ---- Reading and writing --------------------------------------------------------------------
  virtual int Read(int fd, void* buffer, std::size_t n, std::size_t* got) = 0;
  virtual int ReadAt(int fd, int64_t offset, void* buffer, std::size_t n, std::size_t* got) = 0;
  virtual int Write(int fd, const void* data, std::size_t n, std::size_t* put) = 0;
  virtual int WriteAt(int fd, int64_t offset, const void* data, std::size_t n,
                      std::size_t* put) = 0;
  // lseek: whence SEEK_SET, SEEK_CUR or SEEK_END; *at gets the new position.
  virtual int Seek(int fd, int64_t offset, int whence, int64_t* at) = 0;
  virtual int Truncate(int fd, int64_t length) = 0;
  virtual int SetMode(int fd, mode_t mode) = 0;            // fchmod
  virtual int SetOwner(int fd, uid_t uid, gid_t gid) = 0;  // fchown
  // fsync of the file: its data as written so far survives a crash.
  virtual int Sync(int fd) = 0;
  // Copies up to n bytes from from's position to to's position inside the host
  // (copy_file_range); *copied 0 at the end of from. EXDEV, ENOSYS, EINVAL and EOPNOTSUPP
  // mean the host cannot: the caller copies through a buffer.
  virtual int CopyRange(int from, int to, std::size_t n, std::size_t* copied) = 0;

  // ---- Names -----------------------------------------------------------------------------------
  // renameat: from in fromDir becomes to in toDir (replacing a file there).
  virtual int Rename(int fromDir, const std::string& from, int toDir, const std::string& to) = 0;
  // linkat without following a link at from.
  virtual int Link(int fromDir, const std::string& from, int toDir, const std::string& to) = 0;
  // unlinkat of a file or link (never a folder).
  virtual int Remove(int dir, const std::string& name) = 0;

  // ---- Locks -----------------------------------------------------------------------------------
  // An open file description lock on the whole file (F_OFD_SETLK, or F_OFD_SETLKW with wait).
  virtual int Lock(int fd, LockKind kind, bool wait) = 0;
  // An open file description lock on length bytes from start (F_OFD_SETLK, never waiting):
  // EAGAIN or EACCES when another holds a conflicting one.
  virtual int LockRange(int fd, LockKind kind, int64_t start, int64_t length) = 0;
  // Whether another open file description or process holds a lock on any of length bytes
  // from start (length 0: to the end, however far the file grows) that conflicts with kind
  // (F_OFD_GETLK, then F_GETLK for classic record locks).
  virtual int TestLock(int fd, LockKind kind, int64_t start, int64_t length, bool* conflicts) = 0;
};

// A disk that passes every call to another: the base of the wrapping implementations, which
// override the calls they watch and call DiskWrapper's for the work.
class DiskWrapper : public Disk {
 public:
  explicit DiskWrapper(Disk& inner) : inner_(inner) {}
  Disk& inner() const { return inner_; }

  int OpenFolder(int dir, const std::string& name, bool followLink, int* fd) override;
  int ReadLink(int dir, const std::string& name, std::string* target) override;
  int Stat(int dir, const std::string& name, bool followLink, struct stat* st) override;
  int StatOpen(int fd, struct stat* st) override;
  int List(int dir, std::vector<std::string>* names) override;
  int MakeFolder(int dir, const std::string& name, mode_t mode) override;
  int RemoveFolder(int dir, const std::string& name) override;
  int SyncFolder(int dir) override;
  int Create(int dir, const std::string& name, int access, mode_t mode, int* fd) override;
  int OpenForRead(int dir, const std::string& name, bool followLink, int* fd) override;
  int OpenForWrite(int dir, const std::string& name, int access, mode_t mode, int* fd) override;
  int Duplicate(int fd, int* copy) override;
  int SetBlocking(int fd, bool blocking) override;
  int Close(int fd) override;
  int Read(int fd, void* buffer, std::size_t n, std::size_t* got) override;
  int ReadAt(int fd, int64_t offset, void* buffer, std::size_t n, std::size_t* got) override;
  int Write(int fd, const void* data, std::size_t n, std::size_t* put) override;
  int WriteAt(int fd, int64_t offset, const void* data, std::size_t n, std::size_t* put) override;
  int Seek(int fd, int64_t offset, int whence, int64_t* at) override;
  int Truncate(int fd, int64_t length) override;
  int SetMode(int fd, mode_t mode) override;
  int SetOwner(int fd, uid_t uid, gid_t gid) override;
  int Sync(int fd) override;
  int CopyRange(int from, int to, std::size_t n, std::size_t* copied) override;
  int Rename(int fromDir, const std::string& from, int toDir, const std::string& to) override;
  int Link(int fromDir, const std::string& from, int toDir, const std::string& to) override;
  int Remove(int dir, const std::string& name) override;
  int Lock(int fd, LockKind kind, bool wait) override;
  int LockRange(int fd, LockKind kind, int64_t start, int64_t length) override;
  int TestLock(int fd, LockKind kind, int64_t start, int64_t length, bool* conflicts) override;

 private:
  Disk& inner_;
};

// The one PosixDisk of the process (it holds no state: every call is the host's own).
Disk& PosixDiskInstance();

}  // namespace lorvant
