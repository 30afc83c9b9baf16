// A host file opened the way the program opens its files, through the folder seam and the
// Disk of the run (folder.h, disk.h). Every open goes through File::Open, which takes a host
// path, walks to its folder as Folder::Open does, maps failures to the program's
// error codes (ProgramError) and tests for a sharing conflict: a lock that another process
// holds (POSIX record lock or open file description lock) on the part of the file the open
// is for, and that conflicts with the access asked for, raises 70, "Permission denied". A
// read is for the bytes the file holds at the open; a write is for the whole file.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "system/disk.h"

namespace lorvant {

class FileHost;  // file_host.h

enum class OpenKind {
  kInput,   // sequential text input; a missing file is error 53
  kOutput,  // sequential output; created, truncated
  kAppend,  // sequential append; created when missing
  kBinary,  // byte or record access; created empty when missing, never truncated
};

enum class Access { kRead, kWrite, kReadWrite };

// Which file of the host a name or descriptor reaches: device and inode.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The host's null device: what is written to it is gone, and read it is an empty file.
inline constexpr const char* kNullDevice = "/dev/null";

class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Throws ProgramError: 70 on a sharing conflict (an output file is then not truncated),
  // 53 for a missing file, 76 when its folder is missing too, 75 for a directory. Sequential
  // input follows a link at the name (a log the sysop linked); every other kind opens through
  // the folder seam (folder.h): a link at the name is refused (75), so is anything but a
  // regular file, and a file it creates gets createMode (less the umask).
  // Opened through files (file_host.h).
  static File Open(const FileHost& files, const std::string& hostPath, OpenKind kind, Access access,
                   mode_t createMode = 0666);

  // A File on a descriptor opened elsewhere (the folder seam, a test's device) through disk;
  // it owns fd.
  static File FromDescriptor(int fd, const std::string& hostPath, OpenKind kind, Disk& disk);

  bool IsOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  Disk& disk() const { return *disk_; }

  int64_t Length() const;
  FileIdentity Identity() const;
  struct stat Stat() const;   // fstat, checked
  void SetMode(mode_t mode);  // fchmod, checked
  // Reads up to n bytes at the current position; returns the count (0 at the end).
  std::size_t Read(void* buffer, std::size_t n);
  std::size_t ReadAt(int64_t offset, void* buffer, std::size_t n) const;
  // Writes all of data or throws (61 on a full disk).
  void Write(std::string_view data);
  void WriteAt(int64_t offset, std::string_view data);
  // Byte position of the next read or write. (Text lines of the board's files are read with
  // the purge's LogReader, which follows a log while it grows.)
  int64_t Position() const;
  void Seek(int64_t offset);
  int64_t SeekTo(int64_t offset, int whence) const;  // lseek, checked: the new position
  void Sync();                                       // fsync, checked
  void Close();                   // close, checked; closing a closed file does nothing
  void Truncate(int64_t length);  // ftruncate, checked

 private:
  int fd_ = -1;
  std::string path_;
  OpenKind kind_ = OpenKind::kBinary;
  Disk* disk_ = nullptr;
};

// True when another process (or another open of the file) holds a lock on any of length
// bytes from start (length 0: to the end and beyond, the whole file from 0) of the file open
// on fd that conflicts with access: read access conflicts with write locks, write access
// with any lock. Both open file description locks and classic POSIX record locks count.
// False when the host cannot tell.
bool LockConflicts(Disk& disk, int fd, Access access, int64_t start = 0, int64_t length = 0);

}  // namespace lorvant
