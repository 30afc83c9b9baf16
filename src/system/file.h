// A host file opened the way the program opens its files. Every open goes through
// File::Open, which resolves nothing (it takes a host path), maps failures to the program's
// error codes (ProgramError) and tests for a sharing conflict: a lock that another process
// holds on any part of the file (POSIX record lock or open file description lock) and that
// conflicts with the access asked for raises 70, "Permission denied".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lorvant {

enum class OpenKind {
  kInput,   // sequential text input; a missing file is error 53
  kOutput,  // sequential output; created, truncated
  kAppend,  // sequential append; created when missing
  kBinary,  // byte or record access; created empty when missing, never truncated
};

enum class Access { kRead, kWrite, kReadWrite };

class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Throws ProgramError: 70 on a sharing conflict (an output file is then not truncated),
  // 53 for a missing file, 76 when its folder is missing too, 75 for a directory.
  static File Open(const std::string& hostPath, OpenKind kind, Access access);

  bool IsOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

  int64_t Length() const;
  // Reads up to n bytes at the current position; returns the count (0 at the end).
  std::size_t Read(void* buffer, std::size_t n);
  std::size_t ReadAt(int64_t offset, void* buffer, std::size_t n) const;
  // Writes all of data or throws (61 on a full disk).
  void Write(std::string_view data);
  void WriteAt(int64_t offset, std::string_view data);
  // Next text line without its terminator (CR LF or LF); false at the end of the file.
  // A Ctrl-Z (0x1A) ends the file for good, as in DOS text files. A last line without a
  // terminator is returned as a line. After false at the plain end of the data, a later call
  // reads what was appended to the file since, so a log that grows can be followed.
  bool ReadLine(std::string& line);
  // Byte position of the next read or write; for a ReadLine user, the offset of the next
  // line not yet returned (the read-ahead is accounted for).
  int64_t Position() const;
  void Seek(int64_t offset);  // also forgets a Ctrl-Z met before
  void Sync();                // fsync, checked
  void Close();               // close, checked; closing a closed file does nothing

 private:
  int fd_ = -1;
  std::string path_;
  OpenKind kind_ = OpenKind::kBinary;
  void DropReadAhead();
  bool FillReadAhead(std::size_t& scanFrom);

  // Read-ahead buffer of the text-line reader: bytes [bufferPos_, size) are read from the
  // file but not yet returned.
  std::string buffer_;
  std::size_t bufferPos_ = 0;
  bool atEnd_ = false;  // a Ctrl-Z was met: no more lines until Seek
};

// True when another process (or another open of the file) holds a lock on any part of the
// file open on fd that conflicts with access: read access conflicts with write locks, write
// access with any lock. Both open file description locks and classic POSIX record locks
// count. False when the host cannot tell.
bool LockConflicts(int fd, Access access);

}  // namespace lorvant
